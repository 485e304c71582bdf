/*
 * Tests how an instance name becomes a bundle file name and where an instance's bundle is placed.
 * bundleFileName turns a display name into a file-name stem. bundleLocation picks a path for an
 * instance under a folder, and a record in Contents/Info.plist tells an instance's own bundle
 * apart from other folders. writeOwnedBundle plants that record, so each test can set up bundles
 * that do or do not belong to a given instance.
 */
#include "common/PropertyList.hpp"
#include "manager/bundle/BundleLocation.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// A bundle whose Info.plist stores the instance's record, as a build leaves it.
void writeOwnedBundle(const fs::path& bundle, const Instance& instance)
{
    // The encoded config goes under the OskelInstance key, where bundleLocation finds an
    // instance's id when it searches the folder.
    PlistDictionary info { { "OskelInstance", encodeInstanceConfig(makeInstanceConfig(instance)) } };
    test::writeFile(bundle / "Contents" / "Info.plist", serializePropertyList(info, PlistFormat::xml));
}

} // namespace

TEST(BundleLocation, file_names_replace_separators_and_fall_back_to_Instance)
{
    // The slash and the colon each become a dash and the space after the colon stays, so the
    // result is still six characters.
    EXPECT_EQ(bundleFileName("A/B: C"), "A-B- C");
    EXPECT_EQ(bundleFileName("   "), "Instance");
    // The leading right-to-left mark, the spaces and the trailing newline are trimmed, and the
    // backslash becomes a dash like the slash.
    EXPECT_EQ(bundleFileName("\u200F Mail\\Work \n"), "Mail-Work");
    // The length-3 constructor keeps the embedded NUL, which is replaced with a dash like a
    // separator.
    EXPECT_EQ(bundleFileName(std::string("a\0b", 3)), "a-b");
    // 130 ASCII characters are cut to 120.
    EXPECT_EQ(bundleFileName(std::string(130, 'x')), std::string(120, 'x'));
    // 120 three-byte characters would not fit in a file name; the cut keeps whole characters.
    std::string wide;
    for (int i = 0; i < 120; ++i)
        wide += "\u6F22";
    // 120 three-byte characters are 360 bytes, and the expected 240 bytes are 80 whole characters.
    EXPECT_EQ(bundleFileName(wide).size(), 240u);
    // A flag is one character of two code points; the cut never splits one.
    std::string flags;
    for (int i = 0; i < 121; ++i)
        flags += "\U0001F1E9\U0001F1EA";
    // Each flag is two four-byte code points, so 8 bytes. 240 / 8 * 8 is 240, so the expected
    // result is exactly the first 30 of the 121 flags.
    EXPECT_EQ(bundleFileName(flags), flags.substr(0, 240 / 8 * 8));
}

TEST(BundleLocation, new_bundles_are_numbered_past_foreign_ones_and_find_their_own_by_id)
{
    test::TemporaryDirectory folder;
    // A folder with no Info.plist holds no record and counts as foreign, so the first free name is
    // numbered 2.
    fs::create_directories(folder / "Mail.app");
    auto first = test::sampleApp("Mail");
    EXPECT_EQ(bundleLocation(first, folder.path()), folder / "Mail 2.app");
    writeOwnedBundle(folder / "Mail 2.app", first);
    // A second sample is expected to be a different instance, so the owned Mail 2.app is passed
    // over as well and the number goes on to 3.
    EXPECT_EQ(bundleLocation(test::sampleApp("Mail"), folder.path()), folder / "Mail 3.app");
    // The stored path is gone, but the bundle that stores this id is found.
    first.bundlePath = (folder / "Moved.app").string();
    EXPECT_EQ(bundleLocation(first, folder.path()), folder / "Mail 2.app");
    first.bundlePath = (folder / "Mail 2.app").string();
    // When the stored path is the instance's own bundle, it is returned unchanged.
    EXPECT_EQ(bundleLocation(first, folder.path()), folder / "Mail 2.app");
}

TEST(BundleLocation, a_renamed_instance_renames_its_bundle_in_place_unless_the_name_is_taken)
{
    test::TemporaryDirectory folder;
    auto instance = test::sampleApp("Mail");
    writeOwnedBundle(folder / "elsewhere" / "Mail.app", instance);
    // The stored path holds this instance's record, so it counts as the instance's own bundle and
    // may be renamed where it lies, even outside the given folder.
    instance.bundlePath = (folder / "elsewhere" / "Mail.app").string();
    instance.name = "Post";
    EXPECT_EQ(bundleLocation(instance, folder.path()), folder / "elsewhere" / "Post.app");
    EXPECT_TRUE(fs::exists(folder / "elsewhere" / "Post.app"));
    // The rename moves the folder: the new name exists and the old one is gone.
    EXPECT_FALSE(fs::exists(folder / "elsewhere" / "Mail.app"));

    instance.bundlePath = (folder / "elsewhere" / "Post.app").string();
    instance.name = "Taken";
    fs::create_directories(folder / "elsewhere" / "Taken.app");
    // The wanted name is already taken, so the bundle keeps its current path instead of moving.
    EXPECT_EQ(bundleLocation(instance, folder.path()), folder / "elsewhere" / "Post.app");
}

TEST(BundleLocation, a_stored_path_that_is_not_the_instances_own_bundle_is_never_renamed)
{
    test::TemporaryDirectory folder;
    auto instance = test::sampleApp("Docs");
    auto other = test::sampleApp("Other");
    writeOwnedBundle(folder / "Apps" / "Original.app", instance); // a record copied into the original
    writeOwnedBundle(folder / "Other.app", other);
    test::writeFile(folder / "Documents" / "letter.txt", "mine");
    // The target is the original app, so it is never taken as the instance's bundle, even though
    // this instance's record was copied into it.
    instance.targetPath = (folder / "Apps" / "Original.app").string();
    instance.name = "Renamed";
    // The three stored paths are an unrelated folder, another instance's bundle and the original
    // app, and none of them may be renamed.
    for (const char* stored : { "Documents", "Other.app", "Apps/Original.app" }) {
        instance.bundlePath = (folder / stored).string();
        fs::create_directories(folder / "Out");
        EXPECT_EQ(bundleLocation(instance, folder / "Out"), folder / "Out" / "Renamed.app") << stored;
        // The stored item is still in place after each call, so nothing was moved.
        EXPECT_TRUE(fs::exists(folder / stored)) << stored;
    }
    // No rename happened beside the stored items or beside the original.
    EXPECT_FALSE(fs::exists(folder / "Renamed.app"));
    EXPECT_FALSE(fs::exists(folder / "Apps" / "Renamed.app"));
}
