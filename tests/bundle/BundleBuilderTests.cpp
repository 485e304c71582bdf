/*
 * Checks how BundleBuilder turns an Instance into an .app bundle in an output folder, together
 * with its desktop entry, launcher script, stored config and icon file, plus a shared per-instance
 * folder for web instances. The fixture builds with an environment of a helper web app path, a
 * container lookup that a test can switch off through containerAvailable, and a final flag set to
 * true. XDG_DATA_HOME points into the temporary folder, so desktop entries land there. Tests build
 * once, change the instance or the files on disk, and build again with bundlePath set, checking
 * what the rebuild adds, keeps or removes and that failures leave the earlier state in place.
 */
#include "common/AtomicFile.hpp"
#include "manager/bundle/BundleBuilder.hpp"
#include "manager/bundle/LinuxLauncherScript.hpp"
#include "manager/catalogue/BuildError.hpp"
#include "manager/icons/IcnsFile.hpp"
#include "platform/linux/DesktopEntry.hpp"
#include "tests/icons/IconTestSupport.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

struct BundleBuilderTest : ::testing::Test {
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data { "XDG_DATA_HOME", (folder / "data").string() };
    // The container lookup reads this at each call, so a test can make the shared container
    // unavailable between builds.
    bool containerAvailable = true;
    BundleBuilder builder { BundleBuilder::Environment { folder / "Oskel.app/Contents/Helpers/Oskel Web.app",
        [this](const Uuid& id) -> std::optional<fs::path> {
            if (!containerAvailable)
                return std::nullopt;
            // Each web instance gets a folder under group/WebInstances named by its id's UUID
            // string.
            return folder / "group" / "WebInstances" / id.uuidString();
        },
        true } };
    fs::path out = folder / "Out";

    void SetUp() override { fs::create_directories(out); }

    // An original app with an executable, resources with an icon file, and a framework.
    fs::path original()
    {
        // The Info.plist names an executable, an icon file and a short version. The de.lproj and
        // Frameworks folders give an identity build something to mirror and a direct rebuild
        // something to remove.
        auto app = test::makeApp(folder / "Applications", "Original.app",
            { { "CFBundleIdentifier", "com.example.original" }, { "CFBundleExecutable", "original" },
                { "CFBundleIconFile", "original" }, { "CFBundleShortVersionString", "3.2" } },
            { "Contents/MacOS", "Contents/Resources/de.lproj", "Contents/Frameworks" });
        test::writeFile(app / "Contents/MacOS/original", "#!/bin/sh\n");
        test::writeFile(app / "Contents/Resources/original.icns", "original icon bytes");
        test::writeFile(app / "Contents/Resources/de.lproj/Main.strings", "x");
        return app;
    }

    // Calls original(), so the instance's targetPath names the app written by that call.
    Instance appInstance(LaunchMode mode)
    {
        auto instance = test::sampleApp("Mail 2");
        instance.family = AppFamily::native;
        instance.strategy = SeparationStrategy::homeOverride;
        instance.launchMode = mode;
        instance.targetBundleID = "com.example.original";
        instance.targetName = "Original";
        instance.targetPath = original().string();
        instance.dataPath = defaultDataPath(instance.name, instance.id);
        return instance;
    }

    Instance webInstance() { return test::sampleWeb("Docs", "https://docs.example.com/"); }

    // Collects symbolic links anywhere in the bundle; an identity build links into the original,
    // and a direct build must contain none.
    static std::vector<fs::path> symlinksIn(const fs::path& bundle)
    {
        std::vector<fs::path> links;
        for (auto& entry : fs::recursive_directory_iterator(bundle))
            if (entry.is_symlink())
                links.push_back(entry.path());
        return links;
    }
};

} // namespace

TEST_F(BundleBuilderTest, an_identity_build_writes_everything_and_switching_to_direct_removes_the_mirror)
{
    auto instance = appInstance(LaunchMode::identity);
    auto bundle = builder.build(instance, out);
    EXPECT_EQ(bundle, out / "Mail 2.app");
    // The config stored in the bundle equals the one derived from the instance.
    EXPECT_EQ(readConfig(bundle), makeInstanceConfig(instance));
    EXPECT_EQ(readWholeFile(bundle / "Contents/PkgInfo"), "APPL????");
    EXPECT_TRUE(fs::exists(bundle / "Contents/Resources/OskelOverrides.plist"));
    EXPECT_FALSE(symlinksIn(bundle).empty());
    EXPECT_TRUE(fs::is_symlink(bundle / "Contents/MacOS/original"));
    EXPECT_EQ(readWholeFile(bundle / "Contents/Resources/OskelStamp")->rfind(*instance.targetPath + "|", 0), 0u);
    auto icon = parseIcns(*readWholeFile(bundle / "Contents/Resources/OskelIcon.icns"));
    ASSERT_TRUE(icon);
    // The icon file holds 7 frames, and the web test below reads index 5 as its large frame.
    EXPECT_EQ(icon->size(), 7u);
    struct stat status { };
    ASSERT_EQ(::stat((bundle / "Contents/MacOS/OskelLauncher").c_str(), &status), 0);
    // Masks off file-type bits, so the launcher's permissions must be exactly 0755.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(readWholeFile(bundle / "Contents/MacOS/OskelLauncher")->rfind("#!/bin/sh", 0), 0u);

    // The desktop lists the instance, and its entry is valid.
    auto entry = platform::desktopEntryPath(instance.bundleIdentifier);
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(readWholeFile(entry)->find("Exec=\"" + (bundle / "Contents/MacOS/OskelLauncher").string() + "\""),
        std::string::npos);
    // std::system returns the validator's wait status, which is 0 only when the validator exits
    // with 0.
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);

    // Rebuilding the same bundle path in direct mode returns the same bundle, now without links,
    // the stamp or the copied localisation folder.
    instance.launchMode = LaunchMode::direct;
    instance.bundlePath = bundle.string();
    EXPECT_EQ(builder.build(instance, out), bundle);
    EXPECT_TRUE(symlinksIn(bundle).empty());
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/OskelStamp"));
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/de.lproj"));
}

TEST_F(BundleBuilderTest, a_rebuild_over_an_icon_link_into_the_original_leaves_the_original_untouched)
{
    auto instance = appInstance(LaunchMode::identity);
    auto bundle = builder.build(instance, out);
    auto iconPath = bundle / "Contents/Resources/OskelIcon.icns";
    // Replaces the built icon with a link to the original's icon file; a rebuild that wrote
    // through this link would overwrite the original app.
    fs::remove(iconPath);
    fs::create_symlink(*instance.targetPath + "/Contents/Resources/original.icns", iconPath);
    instance.bundlePath = bundle.string();
    builder.build(instance, out);
    EXPECT_FALSE(fs::is_symlink(iconPath));
    EXPECT_TRUE(parseIcns(*readWholeFile(iconPath)));
    // The original's icon still holds its own bytes, so the rebuild replaced the link itself
    // rather than the file it pointed to.
    EXPECT_EQ(readWholeFile(*instance.targetPath + "/Contents/Resources/original.icns"), "original icon bytes");
}

TEST_F(BundleBuilderTest, a_missing_original_fails_before_anything_is_written)
{
    // A link whose app was removed is as missing as no app at all.
    fs::create_directory_symlink(folder / "Removed.app", folder / "Link.app");
    // Gone.app never existed, and Link.app is a dangling directory link. Both must fail with
    // targetMissing and the message below, and leave no Mail 2.app in out.
    for (const auto& missing : { folder / "Gone.app", folder / "Link.app" }) {
        SCOPED_TRACE(missing.string());
        auto instance = appInstance(LaunchMode::direct);
        instance.targetPath = missing.string();
        try {
            builder.build(instance, out);
            FAIL();
        } catch (const BuildError& error) {
            EXPECT_EQ(error.errorCase(), BuildError::Case::targetMissing);
            EXPECT_STREQ(
                error.what(), "The original app \u201COriginal\u201D can\u2019t be found. Is it still installed?");
        }
        EXPECT_FALSE(fs::exists(out / "Mail 2.app"));
    }
}

TEST_F(BundleBuilderTest, a_web_instance_without_shared_container_fails_leaving_nothing_and_recovers_later)
{
    auto instance = webInstance();
    // Without a shared container, the build must fail with noSharedContainer, leave out empty and
    // write no desktop entry, then succeed once the container is back.
    containerAvailable = false;
    try {
        builder.build(instance, out);
        FAIL();
    } catch (const BuildError& error) {
        EXPECT_EQ(error.errorCase(), BuildError::Case::noSharedContainer);
    }
    auto bundle = out / "Docs.app";
    EXPECT_TRUE(fs::is_empty(out)) << "no empty bundle, no unfinished build";
    EXPECT_FALSE(fs::exists(platform::desktopEntryPath(instance.bundleIdentifier)));

    containerAvailable = true;
    EXPECT_EQ(builder.build(instance, out), bundle);
    auto launcher = readWholeFile(bundle / "Contents/MacOS/OskelLauncher");
    ASSERT_TRUE(launcher);
    // The web launcher refers to the helper web app named in the fixture's environment.
    EXPECT_NE(launcher->find("Oskel Web.app"), std::string::npos);
    auto webFolder = folder / "group" / "WebInstances" / instance.id.uuidString();
    auto bytes = readWholeFile(webFolder / "config.plist");
    ASSERT_TRUE(bytes);
    // The shared config is a binary property list, starting "bplist00", that decodes to the same
    // config as the bundle's.
    EXPECT_EQ(bytes->rfind("bplist00", 0), 0u);
    EXPECT_EQ(decodeInstanceConfig(*parsePropertyList(*bytes)), makeInstanceConfig(instance));
    // Its picture is the icon file's 512-pixel frame, whether the build drew
    // the icon or kept the one it found.
    auto largeFrame = [&] {
        auto frames = parseIcns(*readWholeFile(bundle / "Contents/Resources/OskelIcon.icns"));
        // Index 5 is read as the large frame; a file that does not parse gives nullopt, which then
        // differs from any icon.png that exists.
        return frames ? std::optional((*frames)[5].data) : std::nullopt;
    };
    EXPECT_EQ(readWholeFile(webFolder / "icon.png"), largeFrame());
    // Deleting icon.png and rebuilding an unchanged instance brings it back, so the shared picture
    // is written even when the icon file is kept.
    fs::remove(webFolder / "icon.png");
    builder.build(instance, out);
    EXPECT_EQ(readWholeFile(webFolder / "icon.png"), largeFrame());

    // Removes the shared folder and the desktop entry; the bundle in out is not checked here.
    builder.removeInstanceTraces(instance);
    EXPECT_FALSE(fs::exists(webFolder));
    EXPECT_FALSE(fs::exists(platform::desktopEntryPath(instance.bundleIdentifier)));
}

TEST_F(BundleBuilderTest, a_rebuild_draws_the_icon_again_only_when_what_it_shows_changed)
{
    Instance instance = appInstance(LaunchMode::direct);
    auto bundle = builder.build(instance, out);
    auto icon = bundle / "Contents/Resources/OskelIcon.icns";
    // A kept icon file is not touched at all.
    auto written = [&] {
        struct stat status { };
        ::stat(icon.c_str(), &status);
        return std::pair(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    };
    auto drawn = written();

    struct Change {
        const char* what;
        std::function<void()> apply;
        bool redraws;
    };
    // Changes pile up on one instance, and `drawn` is reset after each build, so each row is
    // judged against the build just before it. Only the arguments leave the icon alone. utimensat
    // with null times sets the original's Info.plist times to now, which counts as an update of
    // the original.
    for (const auto& [what, apply, redraws] : std::vector<Change> {
             { "nothing", [] {}, false },
             { "the arguments", [&] { instance.arguments = { "--x" }; }, false },
             { "the badge", [&] { instance.icon.badgeValue = "Z"; }, true },
             { "the colour", [&] { instance.icon.colorName = "red"; }, true },
             { "the name", [&] { instance.name = "Mail 3"; }, true },
             { "a custom picture", [&] { instance.icon.customImage = std::string("picture"); }, true },
             { "the original app's update",
                 [&] {
                     ::utimensat(
                         AT_FDCWD, (fs::path(*instance.targetPath) / "Contents/Info.plist").c_str(), nullptr, 0);
                 },
                 true },
             { "a lost digest", [&] { fs::remove(bundle / "Contents/Resources/OskelIconInputs"); }, true },
         }) {
        apply();
        // The name change renames the bundle, so the bundle and icon paths are taken from each
        // build's result.
        bundle = builder.build(instance, out);
        icon = bundle / "Contents/Resources/OskelIcon.icns";
        EXPECT_EQ(written() != drawn, redraws) << what;
        drawn = written();
    }
    // A kept icon still gives the desktop its menu icon.
    EXPECT_TRUE(fs::exists(platform::desktopIconPath(instance.bundleIdentifier)));
}

TEST_F(BundleBuilderTest, a_build_that_fails_after_renaming_puts_the_bundle_back)
{
    auto instance = appInstance(LaunchMode::direct);
    auto bundle = builder.build(instance, out);
    // With bundlePath set, the rename to Renamed.app comes before the missing original is found;
    // the failing build must bring back the old bundle and leave no Renamed.app.
    instance.bundlePath = bundle.string();
    // The rename comes first; the missing original is found after it.
    fs::remove_all(*instance.targetPath);
    instance.name = "Renamed";
    EXPECT_THROW(builder.build(instance, out), BuildError);
    EXPECT_TRUE(fs::exists(bundle / "Contents/MacOS/OskelLauncher"));
    EXPECT_FALSE(fs::exists(out / "Renamed.app"));
}

TEST_F(BundleBuilderTest, an_identifier_not_of_the_instance_form_never_names_a_file)
{
    auto instance = webInstance();
    // Desktop entries go to <folder>/data/applications: these climb to <folder>.
    instance.bundleIdentifier = "../../.config/autostart/oskel-evil";
    // An identifier containing ".." still builds the bundle but writes no desktop entry: neither
    // the path it climbs to nor data/applications appears.
    auto bundle = builder.build(instance, out);
    EXPECT_TRUE(fs::exists(bundle / "Contents/MacOS/OskelLauncher"));
    EXPECT_FALSE(fs::exists(folder / ".config"));
    EXPECT_FALSE(fs::exists(folder / "data" / "applications"));
    test::writeFile(folder / "victim.desktop", "keep");
    // Removal with such an identifier deletes nothing outside its own folder, and victim.desktop
    // sits exactly where the climb would lead.
    instance.bundleIdentifier = "../../victim";
    builder.removeInstanceTraces(instance);
    EXPECT_TRUE(fs::exists(folder / "victim.desktop"));
}

TEST_F(BundleBuilderTest, a_desktop_app_gets_its_own_launcher_no_mirror_and_an_icon_on_its_theme_icon)
{
    const fs::path share = folder / "share";
    // The system's folder stays: picture decoding finds the MIME database there.
    test::ScopedEnvironment dataDirs { "XDG_DATA_DIRS", share.string() + ":/usr/share" };
    // A 256-pixel red theme icon named "notes" in the hicolor theme; the entry's Icon=notes must
    // resolve to it through XDG_DATA_DIRS.
    test::writeFile(share / "icons/hicolor/256x256/apps/notes.png", test::solidPng(256, 256, { 220, 20, 20, 255 }));
    const fs::path entry = share / "applications/org.example.Notes.desktop";
    // The expected launcher runs "/bin/true --flag" with the %U field code dropped. It is built
    // with RouteWatcher::present for an entry whose MimeType list includes a scheme handler.
    test::writeFile(entry,
        "[Desktop Entry]\nType=Application\nName=Notes\nExec=/bin/true --flag %U\nIcon=notes\n"
        "MimeType=text/plain;x-scheme-handler/obsidian;\n");
    Instance instance = appInstance(LaunchMode::identity);
    instance.targetBundleID = "org.example.Notes.desktop";
    instance.targetPath = entry.string();
    // With no badge drawn, the centre pixel of the last frame must come out near the theme icon's
    // red.
    instance.icon.badge = IconSpec::Badge::none;

    auto bundle = builder.build(instance, out);
    EXPECT_EQ(readWholeFile(bundle / "Contents/MacOS/OskelLauncher"),
        linuxLauncherScript(instance, { "/bin/true", "--flag" }, RouteWatcher::present));
    EXPECT_TRUE(symlinksIn(bundle).empty());
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/OskelStamp"));
    EXPECT_EQ(readConfig(bundle), makeInstanceConfig(instance));
    auto frames = parseIcns(*readWholeFile(bundle / "Contents/Resources/OskelIcon.icns"));
    ASSERT_TRUE(frames);
    ASSERT_FALSE(frames->empty());
    auto icon = decodeImage(frames->back().data);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(test::colorNear(icon->pixel(icon->width() / 2, icon->height() / 2), { 220, 20, 20, 255 }));

    // An entry that runs nothing is as missing as a deleted one.
    test::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Notes\n");
    // An entry with no Exec line throws BuildError, as the build after the file is removed does
    // too.
    EXPECT_THROW(builder.build(instance, out), BuildError);
    fs::remove(entry);
    EXPECT_THROW(builder.build(instance, out), BuildError);
}
