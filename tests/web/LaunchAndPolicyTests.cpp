/*
 * Tests the web runtime's pure helpers: launch-argument parsing, loading an instance record from a
 * container directory, restoring the start URL, URL parsing, turning page titles into window text
 * and badges, navigation and popup policy, zoom clamping and naming downloads. Nearly every test
 * is a table of inputs with expected results, and each row's input is printed when it fails. The
 * config tests write a property list to the location loadConfig reads, so only the file's bytes
 * decide whether a start is accepted.
 */
#include "common/PropertyList.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "web/DownloadName.hpp"
#include "web/LaunchConfig.hpp"
#include "web/NavigationPolicy.hpp"
#include "web/TitleBadge.hpp"

#include <gtest/gtest.h>
#include <set>

using namespace oskel;
using namespace oskel::web;
namespace fs = std::filesystem;

namespace {

// The directory written by writeConfig uses this uppercase text, while the load test passes the
// lowercase form as its argument and still expects a successful load.
const char* const instanceText = "1A2B3C4D-0000-4000-8000-00000000ABCD";

// Builds a minimal record for the fixed instance in which only the URL varies, so each refused
// case isolates the URL check.
InstanceConfig webConfig(std::optional<std::string> url)
{
    InstanceConfig config;
    config.id = *Uuid::fromString(instanceText);
    config.name = "Docs";
    config.bundleIdentifier = "com.norvane.oskel.p.1a2b3c4d000040008000000000000abcd";
    config.url = std::move(url);
    return config;
}

// Every call overwrites the same config.plist under WebInstances/<uuid>, so a loop of cases reuses
// one location.
void writeConfig(const fs::path& container, const std::string& bytes)
{
    test::writeFile(container / "WebInstances" / instanceText / "config.plist", bytes);
}

} // namespace

// Only the value after the first --oskel-instance counts, in either letter case. A later invalid
// value ("bad") is ignored, and an invalid first value is not rescued by a valid second one.
// Leading options such as -psn_0 are skipped. A missing value, a bare UUID without the option, or
// no arguments at all give nullopt.
TEST(LaunchConfig, the_instance_is_the_uuid_after_the_first_option_in_any_case)
{
    const Uuid id = *Uuid::fromString(instanceText);
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Uuid> expected;
    } cases[] = {
        { { "Oskel Web", "--oskel-instance", instanceText }, id },
        { { "x", "-psn_0", "--oskel-instance", "1a2b3c4d-0000-4000-8000-00000000abcd", "--oskel-instance", "bad" },
            id },
        { { "x", "--oskel-instance" }, std::nullopt },
        { { "x", "--oskel-instance", "not-a-uuid", "--oskel-instance", instanceText }, std::nullopt },
        { { "x", instanceText }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(instanceArgument(item.arguments), item.expected) << testing::PrintToString(item.arguments);
}

// Order matters: the first check runs before any file exists. The valid file written next must
// still be refused without a container or without the instance option, and only then is it
// accepted.
TEST(LaunchConfig, a_config_without_a_usable_url_or_readable_record_refuses_the_start)
{
    test::TemporaryDirectory container;
    const std::vector<std::string> arguments { "x", "--oskel-instance", "1a2b3c4d-0000-4000-8000-00000000abcd" };
    EXPECT_FALSE(loadConfig(arguments, container.path())) << "no file";
    writeConfig(container.path(),
        serializePropertyList(encodeInstanceConfig(webConfig("https://docs.example/a?b")), PlistFormat::binary));
    EXPECT_FALSE(loadConfig(arguments, std::nullopt)) << "no container";
    EXPECT_FALSE(loadConfig({ "x" }, container.path())) << "no instance";
    auto loaded = loadConfig(arguments, container.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->config.name, "Docs");
    // The parsed home URL keeps the full text and splits out the scheme and host.
    EXPECT_EQ(loaded->homeURL, (WebUrl { "https://docs.example/a?b", "https", "docs.example" }));

    // Each row replaces the same file: a missing URL, an unparseable one, an empty one, a
    // top-level array instead of a record, a truncated binary header, all-zero bytes and an empty
    // file must all be refused.
    const std::string hostile[] = {
        serializePropertyList(encodeInstanceConfig(webConfig(std::nullopt)), PlistFormat::binary),
        serializePropertyList(encodeInstanceConfig(webConfig("not a url")), PlistFormat::binary),
        serializePropertyList(encodeInstanceConfig(webConfig("")), PlistFormat::binary),
        serializePropertyList(PlistValue(PlistArray { PlistValue("x") }), PlistFormat::binary),
        "bplist00\xff\xff\xff garbage",
        std::string(4096, '\0'),
        "",
    };
    for (const auto& bytes : hostile) {
        writeConfig(container.path(), bytes);
        // Only the size is printed, because the bytes may not be printable.
        EXPECT_FALSE(loadConfig(arguments, container.path())) << bytes.size();
    }
}

// startURL keeps the last URL only when its host equals the home host exactly. Userinfo and port
// do not matter, as the last row keeps user@ and :8443. The home host appearing only in the path
// does not count, and a host differing only in case does not match.
TEST(LaunchConfig, the_last_url_is_restored_only_on_the_home_host)
{
    const WebUrl home = *parseWebUrl("https://mail.example.com/inbox");
    struct Case {
        std::optional<std::string> last;
        std::string start;
    } cases[] = {
        { std::nullopt, "https://mail.example.com/inbox" },
        { "https://mail.example.com/thread/7?view=all#m3", "https://mail.example.com/thread/7?view=all#m3" },
        { "https://evil.example/mail.example.com", "https://mail.example.com/inbox" },
        { "https://MAIL.example.com/x", "https://mail.example.com/inbox" }, // exact comparison
        { "not a url", "https://mail.example.com/inbox" },
        { "https://user@mail.example.com:8443/x", "https://user@mail.example.com:8443/x" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(startURL(home, item.last).text, item.start) << item.last.value_or("(none)");
    // Two URLs without a host count as the same host.
    EXPECT_EQ(startURL(*parseWebUrl("about:blank"), "data:text/html,hi").text, "data:text/html,hi");
}

// The scheme is lowercased (HTTPS becomes https), but the host keeps its case. The host excludes
// userinfo and port, and IPv6 brackets are removed. Schemes without an authority parse with no
// host. Refused inputs: an unclosed bracket, a space, a newline, no scheme, a scheme starting with
// a digit, a 0xff byte, and empty text.
TEST(WebUrl, absolute_urls_parse_with_their_host_as_written)
{
    struct Case {
        std::string text;
        std::optional<std::string> scheme;
        std::optional<std::string> host;
    } cases[] = {
        { "HTTPS://Mail.Example.com:8443/a?b#c", "https", "Mail.Example.com" },
        { "http://user:pw@host/x", "http", "host" },
        { "http://[::1]:8080/", "http", "::1" },
        { "mailto:someone@example.com", "mailto", std::nullopt },
        { "file:///tmp/x", "file", std::nullopt },
        { "about:blank", "about", std::nullopt },
        { "http://[::1/", std::nullopt, std::nullopt },
        { "https://a b.example/", std::nullopt, std::nullopt },
        { "https://a.example/\n", std::nullopt, std::nullopt },
        { "example.com/path", std::nullopt, std::nullopt },
        { "1http://x", std::nullopt, std::nullopt },
        { std::string("https://a.example/\xff"), std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const auto& item : cases) {
        auto url = parseWebUrl(item.text);
        // Success is judged by whether a scheme is expected; refused rows expect neither a scheme
        // nor a host.
        EXPECT_EQ(url.has_value(), item.scheme.has_value()) << item.text;
        if (url && item.scheme) {
            EXPECT_EQ(url->scheme, *item.scheme) << item.text;
            EXPECT_EQ(url->host, item.host) << item.text;
        }
    }
}

// An empty title, or one equal to the name, shows the name with an empty subtitle; otherwise the
// name is the subtitle. The badge is the last bracketed whole number, and "(" and "[" may close
// with either ")" or "]". Zero, overflow, empty brackets, and groups that are not numbers or
// contain spaces give none. The third field is false only in the row where the page controls the
// badge and the title holds no number.
TEST(TitleBadge, the_title_sets_window_subtitle_and_badge)
{
    struct Case {
        std::string title;
        bool pageControlsBadge;
        TitlePresentation expected;
    } cases[] = {
        { "Inbox (12)", false, { "Inbox (12)", "Docs", true, "12" } },
        { "[3] Chat", false, { "[3] Chat", "Docs", true, "3" } },
        { "(0) Chat", true, { "(0) Chat", "Docs", true, std::nullopt } },
        { "News (5]", false, { "News (5]", "Docs", true, "5" } },
        { "(x) (7)", false, { "(x) (7)", "Docs", true, "7" } },
        { "(99999999999999999999)", false, { "(99999999999999999999)", "Docs", true, std::nullopt } },
        { "Plain (x)", false, { "Plain (x)", "Docs", true, std::nullopt } },
        { "Plain (x)", true, { "Plain (x)", "Docs", false, std::nullopt } },
        { "", false, { "Docs", "", true, std::nullopt } },
        { "Docs", false, { "Docs", "", true, std::nullopt } },
        { "() [] (1 2)", false, { "() [] (1 2)", "Docs", true, std::nullopt } },
    };
    for (const auto& item : cases)
        EXPECT_EQ(applyTitle(item.title, "Docs", item.pageControlsBadge), item.expected) << item.title;
}

// -1 maps to a marker glyph, 0 to no badge, and positive values to their digits.
// launcherEntryState turns digits into a count with the count flag set, turns the marker into a
// zero count with the last flag set, and turns no badge into all zeros.
TEST(TitleBadge, badges_map_to_the_launcher_entry)
{
    EXPECT_EQ(badgeForValue(-1), std::string("\u25CF"));
    EXPECT_EQ(badgeForValue(0), std::nullopt);
    EXPECT_EQ(badgeForValue(42), std::string("42"));
    EXPECT_EQ(launcherEntryState(std::nullopt), (LauncherEntryState { 0, false, false }));
    EXPECT_EQ(launcherEntryState(std::string("12")), (LauncherEntryState { 12, true, false }));
    EXPECT_EQ(launcherEntryState(std::string("\u25CF")), (LauncherEntryState { 0, false, true }));
}

// A download wins regardless of scheme. No URL is allowed. http and https in any case, blob, data,
// about and file stay inside. Everything else goes out, including javascript, custom schemes,
// empty text, and a bare word with no colon.
TEST(NavigationPolicy, only_the_web_schemes_load_inside)
{
    struct Case {
        bool download;
        std::optional<std::string> url;
        NavigationDecision expected;
    } cases[] = {
        { true, "mailto:a@b.c", NavigationDecision::download },
        { false, std::nullopt, NavigationDecision::allow },
        { false, "https://other.site/x", NavigationDecision::allow },
        { false, "HTTP://x", NavigationDecision::allow },
        { false, "blob:https://a/1", NavigationDecision::allow },
        { false, "data:text/plain,x", NavigationDecision::allow },
        { false, "about:blank", NavigationDecision::allow },
        { false, "file:///tmp/x", NavigationDecision::allow },
        { false, "mailto:a@b.c", NavigationDecision::openExternally },
        { false, "tel:123", NavigationDecision::openExternally },
        { false, "javascript:alert(1)", NavigationDecision::openExternally },
        { false, "slack://open", NavigationDecision::openExternally },
        { false, "", NavigationDecision::openExternally },
        { false, "https", NavigationDecision::openExternally },
    };
    for (const auto& item : cases)
        EXPECT_EQ(navigationActionPolicy(item.download, item.url), item.expected) << item.url.value_or("(none)");
}

// siteKey lowercases the host and keeps its last two labels, dropping empty labels made by
// repeated or outer dots. A single label stays whole, and no host gives "". Only target links
// (first argument true) whose site differs from the home site leave: x.b.c and y.b.c share b.c.
// about:blank has no host, so its key "" differs from b.c and it goes out.
TEST(NavigationPolicy, target_links_to_another_site_leave_while_the_same_site_gets_a_popup)
{
    EXPECT_EQ(siteKey(std::string("A.b.C")), "b.c");
    EXPECT_EQ(siteKey(std::string("localhost")), "localhost");
    EXPECT_EQ(siteKey(std::string("..x..y..")), "x.y");
    EXPECT_EQ(siteKey(std::nullopt), "");
    const std::optional<std::string> home = "y.b.c";
    EXPECT_EQ(popupPolicy(true, "https://x.b.c/p", home), PopupDecision::createPopup);
    EXPECT_EQ(popupPolicy(true, "https://other.site/p", home), PopupDecision::openExternally);
    EXPECT_EQ(popupPolicy(false, "https://other.site/p", home), PopupDecision::createPopup);
    EXPECT_EQ(popupPolicy(true, std::nullopt, home), PopupDecision::createPopup);
    EXPECT_EQ(popupPolicy(true, "about:blank", home), PopupDecision::openExternally);
    EXPECT_EQ(hostOrName("https://a.example:8080/x", "Docs"), "a.example");
    EXPECT_EQ(hostOrName("about:blank", "Docs"), "Docs");
    EXPECT_EQ(hostOrName(std::nullopt, "Docs"), "Docs");
    // popupSize keeps positive sizes. A missing or non-positive dimension replaces both with
    // 700×800, even when the other is valid (240 is dropped).
    EXPECT_EQ(popupSize(320, 240), (WindowSize { 320, 240 }));
    EXPECT_EQ(popupSize(std::nullopt, 240), (WindowSize { 700, 800 }));
    EXPECT_EQ(popupSize(0, -5), (WindowSize { 700, 800 }));
}

// Zoom is kept within 0.5 to 3.0; NaN becomes 1.0 and infinity takes the upper bound.
TEST(NavigationPolicy, zoom_is_clamped)
{
    EXPECT_DOUBLE_EQ(clampZoom(3.05), 3.0);
    EXPECT_DOUBLE_EQ(clampZoom(0.45), 0.5);
    EXPECT_DOUBLE_EQ(clampZoom(1.1), 1.1);
    EXPECT_DOUBLE_EQ(clampZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ(clampZoom(std::numeric_limits<double>::infinity()), 3.0);
}

// The number goes before the last extension (a.tar.gz becomes "a.tar 2.gz"), starts at 2 and skips
// taken names ("report 2.pdf" is taken, so 3). A leading-dot name counts as having no extension.
// Only the last path component is kept. Control characters are removed, and "..", empty text or a
// trailing slash become "download".
TEST(DownloadName, taken_names_get_the_next_free_number)
{
    std::set<fs::path> taken { "/d/report.pdf", "/d/report 2.pdf", "/d/README", "/d/.profile", "/d/a.tar.gz" };
    // The set stands in for the filesystem, so no real files are checked.
    auto exists = [&](const fs::path& path) { return taken.count(path) > 0; };
    struct Case {
        std::string suggested;
        fs::path expected;
    } cases[] = {
        { "report.pdf", "/d/report 3.pdf" },
        { "README", "/d/README 2" },
        { ".profile", "/d/.profile 2" },
        { "a.tar.gz", "/d/a.tar 2.gz" },
        { "new.txt", "/d/new.txt" },
        { "../../etc/passwd", "/d/passwd" },
        { "..", "/d/download" },
        { "", "/d/download" },
        { "a\nb\x01.txt", "/d/ab.txt" },
        { "dir/", "/d/download" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(downloadDestination("/d", item.suggested, exists), item.expected) << item.suggested;
}
