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
    platform::BundleRegistration registration { "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd",
        " Mail \u201CWork\u201D\nsecond line", folder / "Out" / "My \"Mail\" $1.app" / "Contents/MacOS/OskelLauncher",
        std::string("\x89PNG", 4) };
    platform::registerBundle(registration);
    auto entry = platform::desktopEntryPath(registration.bundleIdentifier);
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(std::filesystem::exists(platform::desktopIconPath(registration.bundleIdentifier)));
    std::string command = "desktop-file-validate '" + entry.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << test::readFile(entry);

    platform::unregisterBundle(registration.bundleIdentifier);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(platform::desktopIconPath(registration.bundleIdentifier)));
}

// An identifier read from a tampered library must not steer where entries are
// written or which files are removed.
TEST(DesktopEntry, identifiers_not_of_the_instance_form_never_reach_a_path)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", (folder / "home" / ".local" / "share").string());
    test::writeFile(folder / "home" / "victim.desktop", "keep");
    const char* hostile[] = { "../../../.config/autostart/oskel-evil", "../../../victim", "",
        "com.norvane.oskel.p.1A2B3C4D00004000800000000000ABCD", "com.norvane.oskel.p.1a2b/../../../../victim" };
    for (const char* identifier : hostile) {
        EXPECT_THROW(platform::registerBundle({ identifier, "Evil", "/bin/true", std::nullopt }), FileError)
            << identifier;
        platform::unregisterBundle(identifier);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "home" / ".config" / "autostart"));
    EXPECT_EQ(test::readFile(folder / "home" / "victim.desktop"), "keep");
}
