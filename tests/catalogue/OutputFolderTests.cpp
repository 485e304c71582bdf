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
    EXPECT_EQ(abbreviateHome("/Users/u10/X", "/Users/u1"), "~0/X");
}

TEST(OutputFolder, restores_chooses_and_keeps_the_old_folder_on_cancel)
{
    test::TemporaryDirectory folder;
    platform::FileUserDefaults defaults(folder / "defaults.plist");
    {
        OutputFolder output(defaults);
        EXPECT_FALSE(output.url.get());
        EXPECT_EQ(output.displayPath(), "");
        EXPECT_EQ(output.startingFolder().parent_path(), platform::userHomeDirectory());
        fs::create_directories(folder / "Instances");
        EXPECT_TRUE(output.choose([&](const fs::path&) { return folder / "Instances"; }));
        fs::path startedIn;
        EXPECT_FALSE(output.choose([&](const fs::path& start) {
            startedIn = start;
            return std::nullopt;
        }));
        EXPECT_EQ(startedIn, folder / "Instances");
        EXPECT_EQ(output.url.get(), folder / "Instances");
    }
    EXPECT_EQ(OutputFolder(defaults).url.get(), folder / "Instances");
    fs::remove(folder / "Instances");
    EXPECT_FALSE(OutputFolder(defaults).url.get()) << "a vanished folder is not restored";
    EXPECT_TRUE(defaults.data(OutputFolder::bookmarkKey)) << "the stored bookmark is left as it was";
}
