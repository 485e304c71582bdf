/*
 * Tests for building an instance bundle. overridesPlist and infoPlist make the Info.plist contents
 * from an InstanceConfig and, in identity mode, the original app, and writeInfoPlistAndPkgInfo
 * stores them. buildMirror fills Contents with links into the original, removeMirror takes the
 * links out again, and mirrorStamp describes the original's Info.plist state. The mirror fixture
 * creates an original with one item of each kind the mirror treats specially, and mirrorLinks
 * reads the links back for comparison with expectedLinks.
 */
#include "manager/bundle/InstanceBundle.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

namespace {

// Every config made here has the same id and names, so two calls with the same arguments give
// equal configs and equal encoded records.
InstanceConfig makeConfig(LaunchMode mode, SeparationStrategy strategy = SeparationStrategy::none,
    AppearanceOverride appearance = AppearanceOverride::system)
{
    InstanceConfig config;
    // The literal is a well-formed UUID, so dereferencing the parse result is valid.
    config.id = *Uuid::fromString("1A2B3C4D-0000-4000-8000-00000000ABCD");
    config.name = "Work";
    config.bundleIdentifier = "com.norvane.oskel.p.1a2b3c4d000040008000000000abcd";
    config.targetPath = "/Applications/Original.app";
    config.strategy = strategy;
    config.launchMode = mode;
    config.appearance = appearance;
    return config;
}

// An original app with one item of every kind the mirror treats specially.
void makeOriginal(const fs::path& app, const PlistDictionary& info = {})
{
    fs::create_directories(app / "Contents");
    // Binary, to show that any property-list format is read.
    writePropertyListFile(info, app / "Contents" / "Info.plist", PlistFormat::binary);
    writeFile(app / "Contents/PkgInfo", "APPL????");
    writeFile(app / "Contents/MacOS/Original", "executable");
    // These files share names with the instance's own launcher and icon, and expectedLinks shows
    // they are not linked.
    writeFile(app / "Contents/MacOS/OskelLauncher", "not ours");
    writeFile(app / "Contents/Resources/Original.icns", "icon");
    writeFile(app / "Contents/Resources/OskelIcon.icns", "icon");
    // InfoPlist.loctable and InfoPlist.strings localize Info.plist names and stay out of the
    // mirror, while the Localizable.strings beside them is linked.
    writeFile(app / "Contents/Resources/InfoPlist.loctable", "names");
    writeFile(app / "Contents/Resources/de.lproj/InfoPlist.strings", "name");
    writeFile(app / "Contents/Resources/de.lproj/Localizable.strings", "texts");
    writeFile(app / "Contents/Frameworks/Engine.framework/Engine", "library");
    // The code signature, plug-ins, PkgInfo and Info.plist are likewise absent from expectedLinks.
    writeFile(app / "Contents/_CodeSignature/CodeResources", "signature");
    writeFile(app / "Contents/PlugIns/Share.appex/Contents/Info.plist", "extension");
    writeFile(app / "Contents/embedded.provisionprofile", "profile");
}

// Every symbolic link under the bundle's Contents, by relative path.
std::map<std::string, fs::path> mirrorLinks(const fs::path& bundle)
{
    std::map<std::string, fs::path> links;
    fs::path contents = bundle / "Contents";
    // recursive_directory_iterator does not follow directory links by default, so a linked
    // Frameworks folder is recorded once and its contents are not walked.
    for (auto it = fs::recursive_directory_iterator(contents); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_symlink())
            links[it->path().lexically_relative(contents).string()] = fs::read_symlink(it->path());
    return links;
}

std::map<std::string, fs::path> expectedLinks(const fs::path& app)
{
    fs::path contents = app / "Contents";
    // Link targets are absolute paths into the original. Frameworks is linked as a whole folder,
    // while MacOS, Resources and de.lproj are real folders holding links to single files.
    return {
        { "Frameworks", contents / "Frameworks" },
        { "embedded.provisionprofile", contents / "embedded.provisionprofile" },
        { "MacOS/Original", contents / "MacOS/Original" },
        { "Resources/Original.icns", contents / "Resources/Original.icns" },
        { "Resources/de.lproj/Localizable.strings", contents / "Resources/de.lproj/Localizable.strings" },
    };
}

// An original app and the instance bundle that mirrors it.
class InstanceBundleMirror : public ::testing::Test {
protected:
    // folder is declared before original and bundle, so all three are initialized before this body
    // uses original.
    InstanceBundleMirror() { makeOriginal(original); }

    TemporaryDirectory folder;
    fs::path original = folder / "Original.app";
    fs::path bundle = folder / "Work.app";
};

} // namespace

TEST(InstanceBundle, overrides_name_the_instance_and_follow_strategy_and_appearance)
{
    auto config = makeConfig(LaunchMode::identity);
    auto overrides = InstanceBundle::overridesPlist(config);
    EXPECT_EQ(overrides["CFBundleIdentifier"], PlistValue(config.bundleIdentifier));
    EXPECT_EQ(overrides["CFBundleDisplayName"], PlistValue("Work"));
    EXPECT_EQ(overrides["CFBundleExecutable"], PlistValue("OskelLauncher"));
    EXPECT_EQ(overrides["CFBundleIconFile"], PlistValue("OskelIcon"));
    EXPECT_EQ(overrides["CFBundleSignature"], PlistValue("????"));
    // Each of the three automatic-update keys is forced to false.
    for (auto key : { "SUEnableAutomaticChecks", "SUAutomaticallyUpdate", "SUAllowsAutomaticUpdates" })
        EXPECT_EQ(overrides[key], PlistValue(false)) << key;
    EXPECT_EQ(overrides["OskelInstance"], PlistValue(encodeInstanceConfig(config)));

    struct Case {
        SeparationStrategy strategy;
        AppearanceOverride appearance;
        bool hasName;
        std::optional<bool> requiresAqua;
    };
    // The two user-data-dir strategies leave CFBundleName out and the others set it to the
    // instance name. The system appearance adds no Aqua key, light sets it to true, and dark sets
    // it to false.
    for (auto [strategy, appearance, hasName, requiresAqua] : {
             Case { SeparationStrategy::chromiumUserDataDir, AppearanceOverride::system, false, std::nullopt },
             Case { SeparationStrategy::electronUserDataDir, AppearanceOverride::light, false, true },
             Case { SeparationStrategy::firefoxProfile, AppearanceOverride::dark, true, false },
             Case { SeparationStrategy::homeOverride, AppearanceOverride::system, true, std::nullopt },
             Case { SeparationStrategy::none, AppearanceOverride::light, true, true },
         }) {
        auto dictionary = InstanceBundle::overridesPlist(makeConfig(LaunchMode::identity, strategy, appearance));
        SCOPED_TRACE(std::string(rawValue(strategy)) + " " + std::string(rawValue(appearance)));
        EXPECT_EQ(dictionary.contains("CFBundleName"), hasName);
        if (hasName) {
            EXPECT_EQ(dictionary["CFBundleName"], PlistValue("Work"));
        }
        EXPECT_EQ(dictionary.contains("NSRequiresAquaSystemAppearance"), requiresAqua.has_value());
        if (requiresAqua) {
            EXPECT_EQ(dictionary["NSRequiresAquaSystemAppearance"], PlistValue(*requiresAqua));
        }
    }
}

TEST(InstanceBundle, a_record_that_cannot_be_written_is_left_out_so_the_info_plist_still_can)
{
    TemporaryDirectory folder;
    auto config = makeConfig(LaunchMode::direct);
    // The length-3 string puts an embedded NUL into an environment value. The expected result
    // drops the encoded record, while the rest of the dictionary can still be written.
    config.environment["TOKEN"] = std::string("a\0b", 3);
    auto info = InstanceBundle::infoPlist(config, std::nullopt);
    EXPECT_FALSE(info.contains("OskelInstance"));
    EXPECT_EQ(info["CFBundleIdentifier"], PlistValue(config.bundleIdentifier));
    EXPECT_NO_THROW(InstanceBundle::writePropertyList(info, folder / "Info.plist"));
}

TEST(InstanceBundle, identity_mode_keeps_the_original_keys_except_the_removed_ones)
{
    TemporaryDirectory folder;
    PlistDictionary original {
        { "CFBundleIdentifier", "com.example.original" },
        { "CFBundleExecutable", "Original" },
        { "CFBundleName", "Original" },
        { "CFBundleVersion", "77" },
        { "LSEnvironment", PlistDictionary { { "MallocNanoZone", "0" } } },
        { "NSCustomKey", PlistArray { 1, "two" } },
    };
    // Each removed key is given a placeholder value, so its absence afterwards shows that it was
    // stripped.
    for (auto key : InstanceBundle::infoPlistRemovedKeys)
        original[std::string(key)] = "removed";
    makeOriginal(folder / "Original.app", original);

    auto config = makeConfig(LaunchMode::identity, SeparationStrategy::none, AppearanceOverride::dark);
    auto info = InstanceBundle::infoPlist(config, folder / "Original.app");

    for (auto key : InstanceBundle::infoPlistRemovedKeys)
        EXPECT_FALSE(info.contains(std::string(key))) << key;
    EXPECT_EQ(info["LSEnvironment"], original["LSEnvironment"]);
    EXPECT_EQ(info["NSCustomKey"], original["NSCustomKey"]);
    EXPECT_EQ(info["CFBundleVersion"], PlistValue("77"));
    // Every override is merged in, replacing the original's value.
    for (const auto& [key, value] : InstanceBundle::overridesPlist(config))
        EXPECT_EQ(info[key], value) << key;
    // The version, environment and custom key come on top of the overrides.
    EXPECT_EQ(info.size(), InstanceBundle::overridesPlist(config).size() + 3);
}

TEST(InstanceBundle, direct_mode_and_unreadable_originals_get_the_fresh_dictionary)
{
    TemporaryDirectory folder;
    makeOriginal(folder / "Original.app",
        PlistDictionary {
            { "CFBundleIdentifier", "com.example.original" },
            { "CFBundleShortVersionString", "3.2" },
            { "LSEnvironment", PlistDictionary { { "MODE", "1" } } },
            { "NSCustomKey", "dropped" },
        });
    auto config = makeConfig(LaunchMode::direct, SeparationStrategy::none, AppearanceOverride::light);
    auto overrides = InstanceBundle::overridesPlist(config);
    // Direct mode builds fixed defaults plus the overrides and takes only
    // CFBundleShortVersionString and LSEnvironment from the original. NSCustomKey and the
    // original's identifier are dropped.
    PlistDictionary expected {
        { "CFBundleInfoDictionaryVersion", "6.0" },
        { "CFBundlePackageType", "APPL" },
        { "CFBundleName", "Work" },
        { "CFBundleShortVersionString", "3.2" },
        { "CFBundleVersion", "1" },
        { "LSMinimumSystemVersion", "14.0" },
        { "NSHighResolutionCapable", true },
        { "LSEnvironment", PlistDictionary { { "MODE", "1" } } },
        { "CFBundleIdentifier", config.bundleIdentifier },
        { "CFBundleDisplayName", "Work" },
        { "CFBundleExecutable", "OskelLauncher" },
        { "CFBundleIconFile", "OskelIcon" },
        { "CFBundleSignature", "????" },
        { "OskelInstance", overrides["OskelInstance"] },
    };
    EXPECT_EQ(InstanceBundle::infoPlist(config, folder / "Original.app"), expected);

    // Identity mode without a readable original falls back to the same shape.
    writeFile(folder / "Broken.app/Contents/Info.plist", "<plist><dict><key>");
    // With no readable original, the short version falls back to 1.0 and there is no
    // LSEnvironment.
    expected["CFBundleShortVersionString"] = "1.0";
    expected.erase("LSEnvironment");
    config.launchMode = LaunchMode::identity;
    // The record encodes the launch mode, so switching to identity changes the expected record
    // too.
    expected["OskelInstance"] = encodeInstanceConfig(config);
    EXPECT_EQ(InstanceBundle::infoPlist(config, folder / "Broken.app"), expected);
    EXPECT_EQ(InstanceBundle::infoPlist(config, folder / "Missing.app"), expected);
    EXPECT_EQ(InstanceBundle::infoPlist(config, std::nullopt), expected);
}

TEST(InstanceBundle, writes_the_info_plist_as_xml_and_pkginfo_as_eight_bytes)
{
    TemporaryDirectory folder;
    auto info = InstanceBundle::infoPlist(makeConfig(LaunchMode::direct), std::nullopt);
    fs::path bundle = folder / "Out/Work.app";
    InstanceBundle::writeInfoPlistAndPkgInfo(info, bundle);
    // PkgInfo is the package type APPL followed by the four-character signature.
    EXPECT_EQ(readFile(bundle / "Contents/PkgInfo"), "APPL????");
    auto xml = readFile(bundle / "Contents/Info.plist");
    EXPECT_TRUE(xml.starts_with("<?xml")) << xml;
    // Parsing the written XML gives back the same dictionary.
    EXPECT_EQ(parsePropertyList(xml), PlistValue(info));

    // A regular file at folder/File keeps Contents from being created below it, and the error
    // message names that folder.
    writeFile(folder / "File", "not a folder");
    EXPECT_THAT([&] { InstanceBundle::writeInfoPlistAndPkgInfo(info, folder / "File/Work.app"); },
        testing::ThrowsMessage<FileError>(testing::HasSubstr("Contents\u201D couldn\u2019t be created: ")));
}

TEST_F(InstanceBundleMirror, links_the_original_except_excluded_names_and_localized_info_strings)
{
    // The bundle's own launcher exists before the build and has to come through it unchanged.
    writeFile(bundle / "Contents/MacOS/OskelLauncher", "#!/bin/sh\n");

    InstanceBundle::buildMirror(bundle, original);
    EXPECT_EQ(mirrorLinks(bundle), expectedLinks(original));
    // The localized folder is the instance's own, holding links.
    EXPECT_EQ(fs::symlink_status(bundle / "Contents/Resources/de.lproj").type(), fs::file_type::directory);
    EXPECT_EQ(readFile(bundle / "Contents/MacOS/OskelLauncher"), "#!/bin/sh\n");

    // A second build over a current mirror changes nothing.
    InstanceBundle::buildMirror(bundle, original);
    EXPECT_EQ(mirrorLinks(bundle), expectedLinks(original));
}

TEST_F(InstanceBundleMirror, a_rebuild_replaces_stale_links_and_leaves_real_files_alone)
{
    makeOriginal(folder / "Old.app");
    writeFile(folder / "Old.app/Contents/Resources/Gone.txt", "only in the old original");
    writeFile(folder / "Old.app/Contents/Resources/fr.lproj/Localizable.strings", "textes");
    writeFile(folder / "Old.app/Contents/Resources/es.lproj/Localizable.strings", "textos");
    // This first mirror of Old.app holds links the new original has no counterpart for: Gone.txt
    // and the fr and es strings.
    InstanceBundle::buildMirror(bundle, folder / "Old.app");

    // Real content the bundle holds at mirror locations, and a link that
    // points somewhere else entirely.
    fs::remove(bundle / "Contents/MacOS/Original");
    // A real file now sits where the mirror's link to the executable was, and the rebuild must
    // keep it.
    writeFile(bundle / "Contents/MacOS/Original", "our own");
    writeFile(bundle / "Contents/Resources/es.lproj/Own.strings", "ours");
    fs::remove(bundle / "Contents/Frameworks");
    // A link at a mirror location that points outside the original; the expected result shows it
    // replaced by a link to the original's Frameworks.
    fs::create_directory_symlink("/usr/lib", bundle / "Contents/Frameworks");

    InstanceBundle::buildMirror(bundle, original);
    auto wanted = expectedLinks(original);
    wanted.erase("MacOS/Original");
    // The stale links are gone, and the only difference from a fresh mirror is MacOS/Original,
    // which is now a real file.
    EXPECT_EQ(mirrorLinks(bundle), wanted);
    EXPECT_EQ(readFile(bundle / "Contents/MacOS/Original"), "our own");
    // Emptied localized folders go; one with a file of the bundle's own stays.
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/fr.lproj"));
    EXPECT_EQ(readFile(bundle / "Contents/Resources/es.lproj/Own.strings"), "ours");
    // The originals are never touched.
    EXPECT_TRUE(fs::exists(folder / "Old.app/Contents/Resources/fr.lproj/Localizable.strings"));
    EXPECT_EQ(readFile(folder / "Old.app/Contents/MacOS/Original"), "executable");
}

TEST_F(InstanceBundleMirror, a_link_that_cannot_be_created_raises_a_mirror_error)
{
    // A file where the localized folder belongs: the link inside cannot be made.
    writeFile(bundle / "Contents/Resources/de.lproj", "a file");
    EXPECT_THAT([&] { InstanceBundle::buildMirror(bundle, original); },
        testing::ThrowsMessage<MirrorError>(
            testing::HasSubstr("Localizable.strings\u201D to the original app couldn\u2019t be created: ")));
    // The failed build leaves the file in place.
    EXPECT_EQ(readFile(bundle / "Contents/Resources/de.lproj"), "a file");
}

TEST_F(InstanceBundleMirror, removing_the_mirror_keeps_the_bundle_own_files)
{
    writeFile(bundle / "Contents/MacOS/OskelLauncher", "#!/bin/sh\n");
    writeFile(bundle / "Contents/Resources/OskelIcon.icns", "icon");
    writeFile(bundle / "Contents/Resources/OskelStamp", "stamp");
    // The empty dictionary just puts Info.plist and PkgInfo into the bundle as its own files.
    InstanceBundle::writeInfoPlistAndPkgInfo({}, bundle);
    InstanceBundle::buildMirror(bundle, original);
    ASSERT_FALSE(mirrorLinks(bundle).empty());

    InstanceBundle::removeMirror(bundle);
    EXPECT_TRUE(mirrorLinks(bundle).empty());
    // de.lproj held only links, so removing them removes the folder too.
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/de.lproj"));
    for (auto own :
        { "Info.plist", "PkgInfo", "MacOS/OskelLauncher", "Resources/OskelIcon.icns", "Resources/OskelStamp" })
        EXPECT_TRUE(fs::is_regular_file(bundle / "Contents" / own)) << own;
    // Removing the mirror of a bundle that doesn't exist does not throw.
    EXPECT_NO_THROW(InstanceBundle::removeMirror(folder / "Missing.app"));
}

TEST_F(InstanceBundleMirror, the_stamp_is_the_path_and_whole_seconds_of_the_info_plist_time)
{
    // Sets both access and modification time to 1700000000 s plus 0.75 s, following links since
    // the flag is 0.
    timespec times[2] = { { 1700000000, 750000000 }, { 1700000000, 750000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, (original / "Contents/Info.plist").c_str(), times, 0), 0);
    std::string path = original.string();
    // The fraction is dropped, so the stamp is the path, '|' and the whole seconds.
    EXPECT_EQ(InstanceBundle::mirrorStamp(original), path + "|1700000000");
    // A trailing slash is stripped, so the stamp matches the one without it.
    EXPECT_EQ(InstanceBundle::mirrorStamp(path + "/"), path + "|1700000000");
    // When there is no Info.plist, nothing follows the '|'.
    EXPECT_EQ(InstanceBundle::mirrorStamp(folder / "Missing.app"), (folder / "Missing.app").string() + "|");
}
