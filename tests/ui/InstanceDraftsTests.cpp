/*
 * Checks the pure helpers behind the instance forms. They parse and print argument and environment
 * text, clean or refuse names, normalize typed web addresses, name web drafts, and build new web
 * and app drafts. Each test compares exact outputs, so these strings fix user-visible wording and
 * order.
 */
#include "manager/ui/InstanceDrafts.hpp"
#include "manager/ui/InstanceFormRules.hpp"

#include <gtest/gtest.h>

using namespace oskel;

TEST(InstanceFormRules, arguments_keep_lines_as_typed_and_drop_blank_ones)
{
    // Lines break at \n, \r\n and U+2028. Blank or whitespace-only lines vanish, while kept lines
    // keep their own edge spaces, as "  --two  " shows.
    EXPECT_EQ(parseArgumentsText("--one\n\n   \n  --two  \r\n--three\u2028x"),
        (std::vector<std::string> { "--one", "  --two  ", "--three", "x" }));
    EXPECT_TRUE(parseArgumentsText("").empty());
    EXPECT_EQ(argumentsText({ "a", " b" }), "a\n b");
}

TEST(InstanceFormRules, environment_lines_trim_the_name_keep_the_value_and_later_names_win)
{
    // Only the name is trimmed, and the value starts after the first '=', so it keeps "?a=b".
    // NOEQUALS (no '=') and "=value" (empty name) are dropped, EMPTY keeps an empty value, and the
    // later PROXY line wins with its spaces intact.
    auto environment = parseEnvironmentText(" PROXY =http://h:8080/?a=b\nNOEQUALS\n=value\nEMPTY=\nPROXY= second ");
    EXPECT_EQ(environment, (std::map<std::string, std::string> { { "EMPTY", "" }, { "PROXY", " second " } }));
    // Printing follows the map's key order, A before B, not the order the pairs were given in.
    EXPECT_EQ(environmentText({ { "B", "2" }, { "A", "x=y" } }), "A=x=y\nB=2");
}

TEST(InstanceFormRules, names_are_cleaned_and_refused_when_empty_or_holding_controls)
{
    const std::string empty = "The name can\u2019t be empty.";
    const std::string control = "The name can\u2019t contain line breaks or other control characters.";
    struct Case {
        std::string typed;
        std::string stored; // empty: refused with `problem`
        std::string problem;
    } cases[] = {
        { "  Work\u00A0\t", "Work", "" },
        { "\u200EMail\u202C 2", "Mail 2", "" },
        { "-- dash first", "-- dash first", "" },
        { "", "", empty },
        { " \t\u3000 ", "", empty },
        { "\u200F", "", empty },
        { "Two\nLines", "", control },
        { "Work\n", "", control },
        { "Bell\a", "", control },
        { "Tab\tinside", "", control },
        { "Del\x7F", "", control },
        { "C1\u0085", "", control },
        { "Para\u2029", "", control },
        { "Latin\xE9", "", "The name isn\u2019t valid UTF-8 text." },
    };
    for (const auto& item : cases) {
        if (item.problem.empty()) {
            EXPECT_EQ(nameProblem(item.typed), std::nullopt) << item.typed;
            EXPECT_EQ(checkedName(item.typed), item.stored);
            continue;
        }
        EXPECT_EQ(nameProblem(item.typed), item.problem) << item.typed;
        // nameProblem and checkedName must agree: the thrown FormInputError carries the same text,
        // and reaching ADD_FAILURE means nothing was thrown.
        try {
            checkedName(item.typed);
            ADD_FAILURE() << item.typed;
        } catch (const FormInputError& error) {
            EXPECT_EQ(error.what(), item.problem);
        }
    }
    EXPECT_EQ(checkedWebAddress(" example.com ").url, "https://example.com");
    EXPECT_THROW(checkedWebAddress("ftp://example.com"), FormInputError);
}

TEST(InstanceDrafts, web_addresses_get_https_and_need_an_http_scheme_and_a_host)
{
    struct Case {
        const char* typed;
        const char* url; // nullptr: refused
        const char* host;
    } cases[] = {
        { "  example.com \n", "https://example.com", "example.com" },
        { "http://www.Example.com:8080/path?q", "http://www.Example.com:8080/path?q", "www.Example.com" },
        { "https://user@[::1]:443/", "https://user@[::1]:443/", "[::1]" },
        { "ftp://example.com", nullptr, nullptr },
        { "httpx://example.com", nullptr, nullptr },
        { "httpfoo://example.com", nullptr, nullptr },
        { "https://[::1/", nullptr, nullptr },
        { "b\u00FCcher.de", "https://b\u00FCcher.de", "b\u00FCcher.de" },
        { "https://", nullptr, nullptr },
        { "not a site", nullptr, nullptr },
        { "https://host:port", nullptr, nullptr },
        { "example.com:65535/a", "https://example.com:65535/a", "example.com" },
        { "http://example.com:65536", nullptr, nullptr },
        { "http://example.com:99999999999999999999", nullptr, nullptr },
    };
    for (const auto& item : cases) {
        auto address = normalizeWebAddress(item.typed);
        if (!item.url) {
            EXPECT_FALSE(address) << item.typed;
            continue;
        }
        ASSERT_TRUE(address) << item.typed;
        EXPECT_EQ(address->url, item.url);
        EXPECT_EQ(address->host, item.host);
    }
}

TEST(InstanceDrafts, web_names_come_from_the_first_title_piece_or_the_host)
{
    // Every www label is stripped, the inner one too, so the fallback name here is
    // docs.example.com.
    const std::string host = "www.docs.www.example.com";
    // The title is cut at separators such as the en dash or '|', and the first piece is used.
    EXPECT_EQ(webDraftName("Inbox \u2013 Mail | Example", "u", host), "Inbox");
    // The leading '-' and ':' yield no blank first piece here, and the piece ends at the middle
    // dot.
    EXPECT_EQ(webDraftName("-:Dashboard\u00B7x", "u", host), "Dashboard");
    // A blank first piece is not dropped; it trims to nothing, so the host is used.
    EXPECT_EQ(webDraftName(" - Dashboard", "u", host), "docs.example.com");
    // More than 40 characters falls back to the host; exactly 40 is kept.
    EXPECT_EQ(webDraftName(std::string(41, 'x'), "u", host), "docs.example.com");
    EXPECT_EQ(webDraftName(std::string(40, 'x'), "u", host), std::string(40, 'x'));
    EXPECT_EQ(webDraftName(std::nullopt, "u", host), "docs.example.com");
    // Forty characters as a reader counts them, though each is two code points.
    std::string waves;
    for (int i = 0; i < 40; ++i)
        waves += "\U0001F44B\U0001F3FD";
    EXPECT_EQ(webDraftName(waves, "u", host), waves);
    // One more wave makes 41 visible characters, over the limit, so the host is used.
    EXPECT_EQ(webDraftName(waves + "\U0001F44B", "u", host), "docs.example.com");
    EXPECT_EQ(webDraftName("  ", "u", host), "docs.example.com");
    EXPECT_EQ(webDraftName(std::nullopt, "https://x", ""), "https://x");

    // The web draft takes the site's title and icon bytes. It has no badge, no data folder and no
    // strategy, and it carries stub version 9, the figure settings show as the launcher version.
    auto draft = makeWebDraft(*normalizeWebAddress("example.com"), SiteInfo { "Example", std::string("PNG") });
    EXPECT_EQ(draft.kind, InstanceKind::web);
    EXPECT_EQ(draft.family, AppFamily::web);
    EXPECT_EQ(draft.url, "https://example.com");
    EXPECT_EQ(draft.icon.badge, IconSpec::Badge::none);
    EXPECT_EQ(draft.icon.baseImage, "PNG");
    EXPECT_TRUE(enumFromRaw<BadgeColor>(draft.icon.colorName));
    EXPECT_FALSE(draft.dataPath);
    EXPECT_EQ(draft.strategy, SeparationStrategy::none);
    EXPECT_EQ(draft.stubVersion, 9);
}

TEST(InstanceDrafts, app_drafts_are_numbered_and_coloured_after_earlier_copies)
{
    AppDraftSource slack { "Slack", "com.example.slack", "/Applications/Slack.app", AppFamily::electron };
    // Numbering starts at 2, the original counting as 1, and the number is also the text badge;
    // copy 2 gets red. An AppFamily::electron app gets the user-data-folder strategy, direct
    // launch, a data path from name and id, and the 11 default home links.
    auto first = makeAppDraft(slack, {});
    EXPECT_EQ(first.name, "Slack 2");
    EXPECT_EQ(first.icon.badge, IconSpec::Badge::text);
    EXPECT_EQ(first.icon.badgeValue, "2");
    EXPECT_EQ(first.icon.colorName, "red");
    EXPECT_EQ(first.strategy, SeparationStrategy::electronUserDataDir);
    EXPECT_EQ(first.launchMode, LaunchMode::direct);
    EXPECT_EQ(first.dataPath, defaultDataPath("Slack 2", first.id));
    EXPECT_EQ(first.homeLinks.size(), 11u);

    // Copies 2 and 3 already exist, so this draft is number 4, in the third colour.
    auto third = makeAppDraft(slack, { first, makeAppDraft(slack, { first }) });
    EXPECT_EQ(third.name, "Slack 4");
    EXPECT_EQ(third.icon.badgeValue, "4");
    EXPECT_EQ(third.icon.colorName, "yellow");

    // A sandboxed app gets no data folder and no strategy, while a native one launches by identity
    // with a home override.
    auto sandboxed
        = makeAppDraft({ "Notes", "com.example.notes", "/Applications/Notes.app", AppFamily::sandboxed }, {});
    EXPECT_FALSE(sandboxed.dataPath);
    EXPECT_EQ(sandboxed.strategy, SeparationStrategy::none);
    auto native = makeAppDraft({ "Mail", "com.example.mail", "/Applications/Mail.app", AppFamily::native }, {});
    EXPECT_EQ(native.launchMode, LaunchMode::identity);
    EXPECT_EQ(native.strategy, SeparationStrategy::homeOverride);
}
