#include "common/AtomicFile.hpp"
#include "platform/Trash.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
namespace fs = std::filesystem;

TEST(Trash, moves_a_bundle_into_the_users_trash_where_it_can_be_restored)
{
    test::TemporaryDirectory folder;
    // GLib reads the data folder once per process; this is the only test here
    // that trashes, so setting it now takes effect.
    test::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    test::writeFile(folder / "out" / "Mail.app" / "Contents" / "Info.plist", "x");
    platform::moveToTrash(folder / "out" / "Mail.app");
    EXPECT_FALSE(fs::exists(folder / "out" / "Mail.app"));
    bool found = false;
    for (auto& entry : fs::recursive_directory_iterator(folder.path()))
        found |= entry.path().filename() == "Mail.app.trashinfo";
    EXPECT_TRUE(found) << "a .trashinfo records where it came from";
    EXPECT_THROW(platform::moveToTrash(folder / "out" / "Missing.app"), FileError);
}
