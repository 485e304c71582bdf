/*
 * Tests where generated bundles go. abbreviateHome shortens a path for display. OutputFolder keeps
 * the chosen folder in user defaults under bookmarkKey, restores it in a new OutputFolder, and
 * restores nothing if the folder no longer exists.
 */
#include "manager/catalogue/OutputFolder.hpp"
#include "platform/Paths.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
namespace fs = std::filesystem;

TEST(OutputFolder, display_path_uses_a_plain_home_prefix)
{
    EXPECT_EQ(abbreviateHome("/Users/u1/Applications/Oskel", "/Users/u1"), "~/Applications/Oskel");
    EXPECT_EQ(abbreviateHome("/Applications/Oskel", "/Users/u1"), "/Applications/Oskel");
    // The home prefix is matched as plain text, not as a whole path component, so /Users/u10/X
    // under home /Users/u1 gives ~0/X.
    EXPECT_EQ(abbreviateHome("/Users/u10/X", "/Users/u1"), "~0/X");
}

TEST(OutputFolder, restores_the_used_folder_and_starts_the_dialog_in_it)
{
    test::TemporaryDirectory folder;
    platform::FileUserDefaults defaults(folder / "defaults.plist");
    {
        OutputFolder output(defaults);
        EXPECT_FALSE(output.url.get());
        EXPECT_EQ(output.displayPath(), "");
        // With nothing chosen, the dialog starts in a folder directly inside the user's home.
        EXPECT_EQ(output.startingFolder().parent_path(), platform::userHomeDirectory());
        fs::create_directories(folder / "Instances");
        // The trailing empty component adds a slash, yet url comes back without it.
        output.use(folder / "Instances" / "");
        EXPECT_EQ(output.startingFolder(), folder / "Instances");
        EXPECT_EQ(output.url.get(), folder / "Instances");
    }
    // A new OutputFolder on the same defaults restores the folder, so use wrote it to storage.
    EXPECT_EQ(OutputFolder(defaults).url.get(), folder / "Instances");
    fs::remove(folder / "Instances");
    EXPECT_FALSE(OutputFolder(defaults).url.get()) << "a vanished folder is not restored";
    // Restoring leaves the stored data in place even when it no longer resolves.
    EXPECT_TRUE(defaults.data(OutputFolder::bookmarkKey)) << "the stored bookmark is left as it was";
}
