/*
 * Checks small platform helpers against fixed expected values: languages from the locale
 * variables, name ordering, tilde expansion and container paths, user-perceived character
 * splitting, and URL parsing. Tests that depend on the environment set the variables they need
 * through test::ScopedEnvironment objects scoped to a case or a test, so each expectation rests
 * only on the values given there.
 */
#include "platform/Paths.hpp"
#include "platform/PreferredLanguages.hpp"
#include "platform/SharedContainer.hpp"
#include "platform/TextCollation.hpp"
#include "platform/TextSegmentation.hpp"
#include "platform/Url.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;

// The rows fix the precedence. A non-empty LANGUAGE gives a colon-separated list with empty
// entries and repeats dropped, followed by the LC_ALL locale: "ar:en_GB::ar" plus fr_FR gives ar,
// en-GB, fr-FR. Otherwise the first non-empty of LC_ALL, LC_MESSAGES and LANG decides alone. The
// codeset (.UTF-8) and modifier (@euro) are removed and the underscore becomes a hyphen. A C
// locale in the deciding variable gives an empty list without falling through to LANG.
TEST(PreferredLanguages, follow_the_locale_variables_in_gettext_s_order)
{
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        std::vector<std::string> expected;
    };
    for (const auto& [language, all, messages, lang, expected] : std::vector<Case> {
             { "", "", "", "ar_EG.UTF-8", { "ar-EG" } },
             { "", "", "fr_FR.UTF-8", "ar_EG.UTF-8", { "fr-FR" } },
             { "", "de_DE@euro", "fr_FR.UTF-8", "ar_EG.UTF-8", { "de-DE" } },
             { "ar:en_GB::ar", "fr_FR.UTF-8", "", "", { "ar", "en-GB", "fr-FR" } },
             { "", "C.UTF-8", "", "ar_EG.UTF-8", {} },
             { "", "", "", "", {} },
         }) {
        // All four variables get a value in every row, so no variable inherited from the test
        // runner's environment can decide a case.
        test::ScopedEnvironment a("LANGUAGE", language), b("LC_ALL", all), c("LC_MESSAGES", messages), d("LANG", lang);
        // The streamed text names the row in a failure message.
        EXPECT_EQ(platform::preferredLanguages(), expected) << language << "|" << all << "|" << messages << "|" << lang;
    }
}

// Digit runs compare by numeric value (2 before 10, 10 after 9), case does not put "Banana" before
// "apple", and "É" sorts with E before Z even though its first UTF-8 byte 0xC3 is greater than 'Z'
// (0x5A), so the comparison is not bytewise.
TEST(TextCollation, orders_names_like_the_file_manager)
{
    using platform::localizedStandardCompare;
    EXPECT_LT(localizedStandardCompare("App 2", "App 10"), 0);
    EXPECT_GT(localizedStandardCompare("App 10", "App 9"), 0);
    EXPECT_LT(localizedStandardCompare("apple", "Banana"), 0);
    EXPECT_LT(localizedStandardCompare("\u00C9clair", "Zebra"), 0);
    EXPECT_EQ(localizedStandardCompare("Same", "Same"), 0);
}

// HOME points elsewhere, yet "~" must expand to what platform::userHomeDirectory reports, and "~/"
// is joined onto it with the rest kept verbatim, space included. Only a leading "~" on its own or
// followed by "/" expands; "~other", a tilde mid-path, empty, relative and space-prefixed text
// come back unchanged.
TEST(SharedContainer, expands_the_tilde_from_the_user_database_not_from_home)
{
    test::ScopedEnvironment home("HOME", "/somewhere/else");
    auto realHome = platform::userHomeDirectory().string();
    EXPECT_EQ(expandTilde("~"), realHome);
    EXPECT_EQ(expandTilde("~/Documents/a b"), (std::filesystem::path(realHome) / "Documents/a b").string());
    for (const char* unchanged : { "~other/x", "/a/~/b", "", "relative", " ~/x" })
        EXPECT_EQ(expandTilde(unchanged), unchanged);
}

// With XDG_DATA_HOME set to a temporary folder, the shared container lies under it at a fixed
// relative path, and a web instance folder sits under WebInstances named by its UUID in upper
// case, although the UUID was parsed from lower-case text.
TEST(SharedContainer, places_web_instances_in_the_group_container)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    auto id = Uuid::fromString("1a2b3c4d-0000-4000-8000-00000000abcd");
    // Stops the test before *id is read from an empty result.
    ASSERT_TRUE(id);
    EXPECT_EQ(sharedContainerURL(), folder / "oskel-group/Q7T4MZK2RX.com.norvane.oskel");
    EXPECT_EQ(webInstanceFolder(*id),
        folder / "oskel-group/Q7T4MZK2RX.com.norvane.oskel/WebInstances/1A2B3C4D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(webSignalNames::didLaunch, "com.norvane.oskel.web.didLaunch");
}

// Seven code points give four elements: a letter with a combining accent, an emoji with its
// skin-tone modifier and a pair of regional indicators each stay whole. With a limit of 2, "abc"
// yields only its first two characters.
TEST(TextSegmentation, counts_characters_as_a_reader_sees_them)
{
    using oskel::platform::userCharacters;
    EXPECT_EQ(userCharacters("e\u0301a\U0001F44B\U0001F3FD\U0001F1E9\U0001F1EA"),
        (std::vector<std::string> { "e\u0301", "a", "\U0001F44B\U0001F3FD", "\U0001F1E9\U0001F1EA" }));
    EXPECT_EQ(userCharacters("abc", 2), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(oskel::platform::userCharacterCount(""), 0u);
}

// Accepted rows show the scheme lower-cased while the host keeps its case, an unknown scheme
// allowed, userinfo dropped, IPv6 brackets kept, 65535 as the highest port, a non-ASCII host and a
// percent-encoded path; a missing port is nullopt. Refused rows: a port of 65536 or one too long
// for any integer type, a non-numeric port, an unclosed bracket, an invalid percent escape and
// text with no scheme.
TEST(URLParsing, takes_scheme_host_and_port_apart_and_refuses_what_is_no_url)
{
    struct Case {
        const char* text;
        bool parsed;
        const char* scheme;
        const char* host;
        std::optional<int> port;
    } cases[] = {
        { "HTTPS://www.Example.com:8080/a?b#c", true, "https", "www.Example.com", 8080 },
        { "httpfoo://example.com", true, "httpfoo", "example.com", std::nullopt },
        { "http://user@[::1]:65535/", true, "http", "[::1]", 65535 },
        { "https://b\u00FCcher.de/%C3%BC", true, "https", "b\u00FCcher.de", std::nullopt },
        { "http://example.com:65536", false, "", "", std::nullopt },
        { "http://example.com:99999999999999999999", false, "", "", std::nullopt },
        { "https://host:port", false, "", "", std::nullopt },
        { "https://[::1/", false, "", "", std::nullopt },
        { "https://example.com/%zz", false, "", "", std::nullopt },
        { "example.com", false, "", "", std::nullopt },
    };
    for (const auto& item : cases) {
        auto parts = platform::parseURL(item.text);
        // A mismatch ends the test at this row; rows expected to fail have nothing further to
        // compare.
        ASSERT_EQ(parts.has_value(), item.parsed) << item.text;
        if (!parts)
            continue;
        EXPECT_EQ(parts->scheme, item.scheme) << item.text;
        EXPECT_EQ(parts->host, item.host) << item.text;
        EXPECT_EQ(parts->port, item.port) << item.text;
    }
    // The length 15 keeps the embedded NUL and the "b" after it inside the view (8 + 5 + 1 + 1
    // bytes), so the parser sees the NUL and must refuse the text rather than stop there.
    EXPECT_FALSE(platform::parseURL(std::string_view("https://a.com\0b", 15)));
}
