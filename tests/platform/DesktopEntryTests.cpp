/*
 * Tests how bundle registrations become desktop entries and icons under XDG_DATA_HOME, with each
 * test pointing that variable at a temporary folder. desktopExecArgument quotes launcher paths,
 * and desktopEntryPath and desktopIconPath derive file names from an instance identifier.
 * registerBundle writes the entry and icons, and unregisterBundle removes them.
 * removeRegistrationsExcept sweeps entries and icons of instances not listed, and
 * removeAllRegistrationLeftovers deletes temporary files left by an interrupted atomic write. The
 * tool desktop-file-validate checks the written entries, so it must be on the path.
 */
#include "common/AtomicFile.hpp"
#include "platform/linux/DesktopEntry.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace oskel;

TEST(DesktopEntry, exec_arguments_are_quoted_and_escaped)
{
    struct Case {
        const char* argument;
        const char* expected;
    } cases[] = {
        { "/plain/path", "/plain/path" },
        { "/Apps/My Mail.app/Contents/MacOS/OskelLauncher", "\"/Apps/My Mail.app/Contents/MacOS/OskelLauncher\"" },
        { "/a\"b$c`d", "\"/a\\\\\"b\\\\$c\\\\`d\"" },
        { "/back\\slash", "\"/back\\\\\\\\slash\"" },
        { "/100%", "/100%%" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(platform::desktopExecArgument(item.argument), item.expected) << item.argument;
}

TEST(DesktopEntry, registered_entries_pass_desktop_file_validate_and_are_removed_again)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    // The name holds curly quotes, a leading space and a newline, and the launcher path holds a
    // quote, a dollar sign and spaces, so the validator sees both escaping rules in a real file.
    // The icon bytes make registerBundle write an icon file too.
    platform::BundleRegistration registration { "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd",
        " Mail \u201CWork\u201D\nsecond line", folder / "Out" / "My \"Mail\" $1.app" / "Contents/MacOS/OskelLauncher",
        std::string("\x89PNG", 4) };
    platform::registerBundle(registration);
    auto entry = platform::desktopEntryPath(registration.bundleIdentifier);
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(std::filesystem::exists(platform::desktopIconPath(registration.bundleIdentifier)));
    std::string command = "desktop-file-validate '" + entry.string() + "'";
    // The entry text is printed when validation fails, to show which line the tool rejected.
    EXPECT_EQ(std::system(command.c_str()), 0) << test::readFile(entry);

    // Unregistering by identifier alone removes both the entry and the icon.
    platform::unregisterBundle(registration.bundleIdentifier);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(platform::desktopIconPath(registration.bundleIdentifier)));
}

// An identifier read from a tampered library must not steer where entries are
// written or which files are removed.
TEST(DesktopEntry, identifiers_not_of_the_instance_form_never_reach_a_path)
{
    test::TemporaryDirectory folder;
    // Entries go to home/.local/share/applications, so three ../ steps from there reach home,
    // where victim.desktop sits.
    test::ScopedEnvironment data("XDG_DATA_HOME", (folder / "home" / ".local" / "share").string());
    test::writeFile(folder / "home" / "victim.desktop", "keep");
    // Besides path steps, the list holds an empty identifier and one in uppercase hex, so only the
    // exact lowercase instance form is accepted.
    const char* hostile[] = { "../../../.config/autostart/oskel-evil", "../../../victim", "",
        "com.norvane.oskel.p.1A2B3C4D00004000800000000000ABCD", "com.norvane.oskel.p.1a2b/../../../../victim" };
    for (const char* identifier : hostile) {
        // Registering must throw FileError before writing anything. Unregistering the same
        // identifier must do nothing and leave victim.desktop alone.
        EXPECT_THROW(platform::registerBundle({ identifier, "Evil", "/bin/true", std::nullopt }), FileError)
            << identifier;
        platform::unregisterBundle(identifier);
    }
    // No autostart folder was created, and the file outside the data home still holds its text.
    EXPECT_FALSE(std::filesystem::exists(folder / "home" / ".config" / "autostart"));
    EXPECT_EQ(test::readFile(folder / "home" / "victim.desktop"), "keep");
}

TEST(DesktopEntry, the_entry_file_icon_and_window_class_use_the_valid_application_id)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    platform::BundleRegistration registration { "com.norvane.oskel.p.0f2b3c4d00004000800000000000abcd", "Docs",
        "/Out/Docs.app/Contents/MacOS/OskelLauncher", std::nullopt };
    // The hex part here starts with a digit, and the expected application id puts an x before it,
    // because an element of a desktop file id may not begin with a digit. The bundle identifier
    // itself keeps its form.
    const std::string id = "com.norvane.oskel.p.x0f2b3c4d00004000800000000000abcd";
    EXPECT_EQ(platform::desktopEntryPath(registration.bundleIdentifier).filename(), id + ".desktop");
    EXPECT_EQ(platform::desktopIconPath(registration.bundleIdentifier).filename(), id + ".png");
    // desktopEntryText builds the text without writing it, so Icon= and StartupWMClass= can be
    // checked against the derived id.
    auto text = platform::desktopEntryText(registration);
    EXPECT_NE(text.find("\nIcon=" + id + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStartupWMClass=" + id + "\n"), std::string::npos) << text;
    // The bundle's own identifier is kept where it is exact.
    EXPECT_NE(text.find("\nX-Oskel-BundleIdentifier=" + registration.bundleIdentifier + "\n"), std::string::npos);

    // An entry named by the bundle identifier, as written before, goes.
    const auto old = folder / "applications" / (registration.bundleIdentifier + ".desktop");
    // A file named by the raw bundle identifier is removed by registerBundle, and a fresh copy is
    // removed again by unregisterBundle.
    test::writeFile(old, "[Desktop Entry]\n");
    platform::registerBundle(registration);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(platform::desktopEntryPath(registration.bundleIdentifier)));
    test::writeFile(old, "[Desktop Entry]\n");
    platform::unregisterBundle(registration.bundleIdentifier);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_FALSE(std::filesystem::exists(platform::desktopEntryPath(registration.bundleIdentifier)));
}

TEST(DesktopEntry, entries_are_complete_for_every_desktop_and_leftovers_of_deleted_instances_go)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    const std::string kept = "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd";
    const std::string gone = "com.norvane.oskel.p.0f2b3c4d00004000800000000000abcd";
    // Sized icons for 16 and 256 come along with a comment, categories and keywords. Of the
    // keywords only docs.example.org survives, since an item holding the list separator ; and an
    // empty item are both dropped.
    platform::BundleRegistration registration { kept, "Docs", "/Out/Docs.app/Contents/MacOS/OskelLauncher",
        std::string("\x89PNG512", 7), { { 16, "png16" }, { 256, "png256" } }, "Web app for docs.example.org",
        { "Network", "WebBrowser" }, { "docs.example.org", "bad;item", "" } };
    platform::registerBundle(registration);
    auto text = test::readFile(platform::desktopEntryPath(kept));
    // Each list ends with ;, and StartupNotify=true is written even though the registration gives
    // no such field.
    for (const char* line : { "\nComment=Web app for docs.example.org\n", "\nCategories=Network;WebBrowser;\n",
             "\nKeywords=docs.example.org;\n", "\nStartupNotify=true\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(test::readFile(platform::desktopIconPath(kept, 16)), "png16");
    EXPECT_EQ(test::readFile(platform::desktopIconPath(kept, 256)), "png256");
    // Only the sizes given get icon files, so no 32 pixel icon exists.
    EXPECT_FALSE(std::filesystem::exists(platform::desktopIconPath(kept, 32)));
    std::string command = "desktop-file-validate '" + platform::desktopEntryPath(kept).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << text;

    platform::registerBundle(
        { gone, "Old", "/Out/Old.app/Contents/MacOS/OskelLauncher", std::string("png"), { { 64, "png64" } } });
    // Files that only look similar are not Oskel's to remove.
    const auto other = folder / "applications" / "com.norvane.oskel.p.notes.desktop";
    const auto foreign = folder / "applications" / "org.example.Editor.desktop";
    test::writeFile(other, "[Desktop Entry]\n");
    test::writeFile(foreign, "[Desktop Entry]\n");

    // The return value counts removed instances: gone's entry, its 64 icon and its main icon go
    // together as one. The kept entry, the look-alike file and the foreign file all stay.
    EXPECT_EQ(platform::removeRegistrationsExcept({ kept }), 1);
    EXPECT_FALSE(std::filesystem::exists(platform::desktopEntryPath(gone)));
    EXPECT_FALSE(std::filesystem::exists(platform::desktopIconPath(gone, 64)));
    EXPECT_FALSE(std::filesystem::exists(platform::desktopIconPath(gone)));
    EXPECT_TRUE(std::filesystem::exists(platform::desktopEntryPath(kept)));
    EXPECT_TRUE(std::filesystem::exists(platform::desktopIconPath(kept, 16)));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(foreign));

    // An icon whose entry is already gone is a leftover too.
    test::writeFile(platform::desktopIconPath(gone, 128), "png128");
    // With no entry left, the stray 128 icon alone still counts as one removed instance.
    EXPECT_EQ(platform::removeRegistrationsExcept({ kept }), 1);
    EXPECT_FALSE(std::filesystem::exists(platform::desktopIconPath(gone, 128)));
}

TEST(DesktopEntry, temporary_files_of_killed_registrations_go_in_one_sweep_and_nothing_else)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    // Only first is registered, yet second's leftovers must also go, so the sweep recognises names
    // by their form rather than by existing registrations.
    const std::string first = "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd";
    const std::string second = "com.norvane.oskel.p.0f2b3c4d00004000800000000000abcd";
    platform::registerBundle({ first, "Docs", "/Out/Docs.app/Contents/MacOS/OskelLauncher", std::string("png") });
    // What writeFileAtomically leaves when it is killed, for entries and
    // icons of two instances, and files that only look like that.
    auto beside = [](const std::filesystem::path& file, const std::string& suffix) {
        // Builds a hidden temporary name beside the target: a dot, the target's file name, then
        // the suffix.
        return file.parent_path() / ("." + file.filename().string() + suffix);
    };
    // Each leftover suffix is a dot followed by exactly six characters.
    const std::vector<std::filesystem::path> leftovers = {
        beside(platform::desktopEntryPath(first), ".Ab3xYz"),
        beside(platform::desktopEntryPath(second), ".000000"),
        beside(platform::desktopIconPath(first), ".q1w2e3"),
        beside(platform::desktopIconPath(second, 16), ".zzzzzz"),
    };
    // Each of these breaks one rule: a suffix of seven or eight characters, a dash instead of a
    // dot, a target name outside the instance form, or the real entry itself.
    const std::vector<std::filesystem::path> kept = {
        platform::desktopEntryPath(first),
        beside(platform::desktopEntryPath(first), ".toolong1"),
        beside(platform::desktopEntryPath(first), "-Ab3xYz"),
        folder / "applications" / ".org.example.Editor.desktop.Ab3xYz",
        folder / "applications" / ".com.norvane.oskel.p.notes.desktop.Ab3xYz",
        beside(platform::desktopIconPath(first), ".desktop"),
    };
    for (const auto& path : leftovers)
        test::writeFile(path, "half");
    // The real entry of first already exists and is not overwritten.
    for (const auto& path : kept)
        if (!std::filesystem::exists(path))
            test::writeFile(path, "other");
    // A link with a leftover's name is not a file Oskel wrote.
    const auto link = beside(platform::desktopEntryPath(second), ".L1nk00");
    // The link's name fits the leftover pattern for second, yet the link must survive, and so must
    // the entry it points at.
    std::filesystem::create_symlink(platform::desktopEntryPath(first), link);

    // One call sweeps every instance's entries and icons without being told which identifiers
    // exist.
    platform::removeAllRegistrationLeftovers();
    for (const auto& path : leftovers)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}
