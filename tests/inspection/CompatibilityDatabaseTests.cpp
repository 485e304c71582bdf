/*
 * Tests CompatibilityDatabase, which parses a versioned JSON document into entries keyed by bundle
 * identifier. It answers which entry applies, which note to show in the user's languages, and
 * which fallback note a sandboxed desktop app gets. fromJson either accepts the whole document or
 * yields an empty database. entry() looks identifiers up exactly, and localizedNote picks a note
 * language from a list or from the locale variables. noteFor combines the lookup, the app family
 * and a built-in sandbox note, and one test loads the database file kept in the source tree.
 */
#include "manager/inspection/CompatibilityDatabase.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
using Entry = CompatibilityDatabase::Entry;

// Identifier b appears in two entries, and the later one replaces the earlier one entirely rather
// than merging, so b loses the family, note and web link it had. Unknown keys at the top level and
// inside an entry are ignored, and a null family reads as no family.
TEST(CompatibilityDatabase, maps_each_identifier_to_the_last_entry_that_names_it)
{
    auto database = CompatibilityDatabase::fromJson(R"({"version": 3, "unknown": true, "apps": [
        {"bundleIDs": ["a", "b"], "family": "electron", "note": {"en": "First."}, "web": "https://first.example"},
        {"bundleIDs": ["b"], "extra": [1, 2]},
        {"bundleIDs": ["c"], "family": null}]})");
    EXPECT_EQ(database.entry("a"),
        (Entry { { "a", "b" }, AppFamily::electron, { { "en", "First." } }, "https://first.example" }));
    EXPECT_EQ(database.entry("b"), (Entry { { "b" }, std::nullopt, {}, std::nullopt }));
    EXPECT_EQ(database.entry("c"), (Entry { { "c" }, std::nullopt, {}, std::nullopt }));
    // Identifiers are compared exactly.
    EXPECT_FALSE(database.entry("A"));
    EXPECT_FALSE(database.entry("d"));
}

TEST(CompatibilityDatabase, an_invalid_document_gives_an_empty_database)
{
    // Each document breaks one rule: a missing, string or fractional version; no apps array; a
    // family in the wrong case or unknown; an entry without bundleIDs; a non-string identifier,
    // note text or web link; a top-level array; a non-UTF-8 byte; or no text at all. The fifth
    // case shows that one bad entry among good ones empties the whole database.
    for (const char* document : {
             R"({"apps": [{"bundleIDs": ["a"]}]})", // no version
             R"({"version": "1", "apps": [{"bundleIDs": ["a"]}]})",
             R"({"version": 1.5, "apps": [{"bundleIDs": ["a"]}]})",
             R"({"version": 1})",
             R"({"version": 1, "apps": [{"bundleIDs": ["a"]}, {"bundleIDs": ["b"], "family": "Electron"}]})",
             R"({"version": 1, "apps": [{"bundleIDs": ["a"], "family": "browser"}]})",
             R"({"version": 1, "apps": [{"family": "native"}]})",
             R"({"version": 1, "apps": [{"bundleIDs": ["a", 2]}]})",
             R"({"version": 1, "apps": [{"bundleIDs": ["a"], "note": {"en": 1}}]})",
             R"({"version": 1, "apps": [{"bundleIDs": ["a"], "web": false}]})",
             R"([{"bundleIDs": ["a"]}])",
             "{\"version\": 1, \"apps\": [{\"bundleIDs\": [\"\xff\"]}]}",
             "",
         })
        EXPECT_TRUE(CompatibilityDatabase::fromJson(document).empty()) << document;
}

// A language tag matches a note by its primary part, so ar-EG finds ar, and the first preferred
// language that has a note wins. When none has one, the English note is the fallback; with neither
// a match nor English, the result is nullopt.
TEST(CompatibilityDatabase, picks_the_note_by_the_first_preferred_language)
{
    Entry both { { "x" }, std::nullopt, { { "en", "English" }, { "ar", "عربي" } }, std::nullopt };
    Entry english { { "x" }, std::nullopt, { { "en", "English" } }, std::nullopt };
    Entry french { { "x" }, std::nullopt, { { "fr", "Français" } }, std::nullopt };
    using Languages = std::vector<std::string>;
    EXPECT_EQ(CompatibilityDatabase::localizedNote(both, Languages { "ar-EG", "en" }), "عربي");
    EXPECT_EQ(CompatibilityDatabase::localizedNote(both, Languages { "en", "ar" }), "English");
    EXPECT_EQ(CompatibilityDatabase::localizedNote(both, Languages {}), "English");
    EXPECT_EQ(CompatibilityDatabase::localizedNote(english, Languages { "ar-EG" }), "English");
    EXPECT_EQ(CompatibilityDatabase::localizedNote(french, Languages { "fr" }), std::nullopt);
    EXPECT_EQ(CompatibilityDatabase::localizedNote(Entry {}, Languages { "ar" }), std::nullopt);

    // The user's languages come from the locale variables.
    test::ScopedEnvironment language("LANGUAGE", "");
    test::ScopedEnvironment all("LC_ALL", "");
    test::ScopedEnvironment messages("LC_MESSAGES", "ar_EG.UTF-8");
    test::ScopedEnvironment lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(CompatibilityDatabase::localizedNote(both), "عربي");
    // A non-empty LC_ALL then takes precedence over LC_MESSAGES and selects the English note.
    test::ScopedEnvironment britishEnglish("LC_ALL", "en_GB.UTF-8");
    EXPECT_EQ(CompatibilityDatabase::localizedNote(both), "English");
}

// The database the program ships: it must decode, and every note must say
// something in both languages the program shows.
TEST(CompatibilityDatabase, the_shipped_database_decodes_with_notes_in_english_and_arabic)
{
    // OSKEL_SOURCE_DIR points at the source tree, so the test reads the file where it is edited.
    auto bytes = test::readFile(std::filesystem::path(OSKEL_SOURCE_DIR) / "resources/bundle/Compatibility.json");
    auto database = CompatibilityDatabase::fromJson(bytes);
    ASSERT_FALSE(database.empty());
    for (const auto& [bundleID, entry] : database.byBundleID()) {
        EXPECT_TRUE(entry.note.contains("en") && entry.note.contains("ar")) << bundleID;
        // rfind from position 0 can only match at the very start, so this is a prefix test.
        EXPECT_FALSE(entry.web && entry.web->rfind("https://", 0) != 0) << bundleID;
        EXPECT_FALSE(bundleID.starts_with("com.apple.")) << bundleID;
    }
    // Apps whose sign-in links Oskel routes have a note about it.
    for (const char* bundleID : { "com.tinyspeck.slackmacgap", "com.hnc.Discord", "notion.id", "md.obsidian",
             "com.figma.Desktop", "com.microsoft.VSCode", "com.anthropic.claudefordesktop", "com.openai.chat" })
        EXPECT_TRUE(database.entry(bundleID)) << bundleID;
}

// noteFor returns an entry's own note when it has one. Otherwise, for the sandboxed family and an
// identifier ending in .desktop, it returns a built-in note in the requested language. A
// non-sandboxed family, or an identifier without that ending, gets nothing.
TEST(CompatibilityDatabase, a_sandboxed_desktop_app_without_an_entry_gets_the_sandbox_note)
{
    auto database = CompatibilityDatabase::fromJson(R"({"version": 1, "apps": [
        {"bundleIDs": ["org.example.Chat.desktop"], "family": "sandboxed", "note": {"en": "Use the website."}},
        {"bundleIDs": ["plain.desktop"], "family": "sandboxed"}]})");
    const std::vector<std::string> english { "en-GB" };
    EXPECT_EQ(database.noteFor("org.example.Chat.desktop", AppFamily::sandboxed, english), "Use the website.");
    for (const char* id : { "plain.desktop", "org.example.Other.desktop" }) {
        auto note = database.noteFor(id, AppFamily::sandboxed, english);
        ASSERT_TRUE(note) << id;
        EXPECT_TRUE(note->starts_with("This app runs in a Flatpak or Snap sandbox")) << *note;
        // The Arabic fallback is checked only by its first word, so rewording the rest of the note
        // keeps this passing.
        EXPECT_TRUE(database.noteFor(id, AppFamily::sandboxed, { "ar-EG" })->starts_with("يعمل")) << id;
    }
    EXPECT_EQ(database.noteFor("org.example.Other.desktop", AppFamily::native, english), std::nullopt);
    EXPECT_EQ(database.noteFor("com.example.Sandboxed", AppFamily::sandboxed, english), std::nullopt);
}
