/*
 * Runs scripts from linuxLauncherScript in a LauncherHarness whose fake system data folder holds a
 * desktop entry for a program that records each start. The DesktopApp fixture owns the harness and
 * its paths. instance() builds an identity-mode Instance for a strategy, write() turns it into the
 * bundle's launcher, and session() gives XDG variables that point entry lookup at the fake
 * folders. Tests check the started program's environment and the data folder's links, the PID-file
 * rules per strategy, and how the entry is found after a move or not at all.
 */
#include "manager/bundle/LinuxLauncherScript.hpp"
#include "tests/support/LauncherHarness.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace oskel;
using oskel::test::LauncherHarness;
namespace fs = std::filesystem;

namespace {

// An instance of a desktop app whose entry lives in the harness's system
// data folder and whose program records how it was started.
struct DesktopApp {
    // Declared first because the path members below are initialized from it, and members are
    // initialized in declaration order.
    LauncherHarness harness;
    fs::path systemData = harness.root() / "usr/share";
    fs::path entry = systemData / "applications/org.example.Notes.desktop";
    fs::path program = harness.root() / "opt/notes/notes";
    fs::path bundle = harness.root() / "Out/Notes.app";

    // The recording program is made before the entry that points at it; Exec holds its absolute
    // path.
    DesktopApp()
    {
        harness.makeRecordingProgram(program);
        test::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Notes\nExec=" + program.string() + "\n");
    }

    // targetBundleID is the entry's file name, the ID by which a moved entry is found again;
    // dataPath keeps "~/" and a space for the launcher to expand.
    Instance instance(SeparationStrategy strategy) const
    {
        Instance instance;
        instance.id = *Uuid::fromString("1A2B3C4D-0000-4000-8000-00000000ABCD");
        instance.bundleIdentifier = makeBundleIdentifier(instance.id);
        instance.name = "Notes 2";
        instance.targetBundleID = "org.example.Notes.desktop";
        instance.targetPath = entry.string();
        instance.strategy = strategy;
        instance.launchMode = LaunchMode::identity;
        instance.dataPath = "~/Instances/Notes 2";
        return instance;
    }

    void write(const Instance& instance) const
    {
        // The launcher gets the program path as a one-item list and no route watcher.
        harness.makeInstanceBundle(bundle, linuxLauncherScript(instance, { program.string() }, RouteWatcher::absent));
    }

    // Passed to start in the moved-entry test: XDG_DATA_DIRS names the fake system folder and
    // XDG_DATA_HOME the home's .local/share, where the entry is moved to.
    std::map<std::string, std::string> session() const
    {
        return { { "XDG_DATA_DIRS", systemData.string() },
            { "XDG_DATA_HOME", (harness.home() / ".local/share").string() } };
    }
};

} // namespace

TEST(LinuxLauncherRun, an_ordinary_app_lives_in_its_data_folder_with_links_into_the_real_home)
{
    DesktopApp app;
    const fs::path home = app.harness.home();
    fs::create_directories(home / "Documents");
    test::writeFile(home / ".ssh/config", "Host x\n");
    // Something the instance already has of its own stays its own.
    const fs::path data = home / "Instances/Notes 2";
    test::writeFile(data / "Downloads/kept", "mine");
    Instance instance = app.instance(SeparationStrategy::homeOverride);
    // Documents and .ssh exist in the home and are expected as links. Downloads already exists in
    // the data folder and must stay. Missing exists nowhere and must not appear.
    instance.homeLinks = { "Documents", ".ssh", "Downloads", "Missing" };
    instance.language = "ar";
    instance.appearance = AppearanceOverride::dark;
    instance.environment = { { "NOTES_FILE", "~/notes.txt" } };
    app.write(instance);

    ASSERT_EQ(app.harness.run(app.bundle, {}), 0);
    auto starts = app.harness.appStarts();
    ASSERT_EQ(starts.size(), 1u);
    const auto& environment = starts[0].environment;
    // HOME and every XDG base folder point inside the data folder, and "~/notes.txt" is expanded
    // against that new home.
    EXPECT_EQ(environment.at("HOME"), data.string());
    EXPECT_EQ(environment.at("XDG_CONFIG_HOME"), (data / ".config").string());
    EXPECT_EQ(environment.at("XDG_DATA_HOME"), (data / ".local/share").string());
    EXPECT_EQ(environment.at("XDG_CACHE_HOME"), (data / ".cache").string());
    EXPECT_EQ(environment.at("XDG_STATE_HOME"), (data / ".local/state").string());
    EXPECT_EQ(environment.at("NOTES_FILE"), (data / "notes.txt").string());
    // Here language and dark appearance become environment variables, not arguments.
    EXPECT_EQ(environment.at("LANGUAGE"), "ar");
    EXPECT_EQ(environment.at("GTK_THEME"), "Adwaita:dark");
    EXPECT_EQ(environment.at("ADW_DEBUG_COLOR_SCHEME"), "prefer-dark");
    EXPECT_EQ(environment.at("OSKEL_INSTANCE"), instance.bundleIdentifier);
    for (const char* folder : { ".config", ".local/share", ".cache", ".local/state" })
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    for (const char* link : { "Documents", ".ssh" }) {
        EXPECT_TRUE(fs::is_symlink(data / link)) << link;
        EXPECT_EQ(fs::read_symlink(data / link), home / link);
    }
    EXPECT_FALSE(fs::is_symlink(data / "Downloads"));
    EXPECT_EQ(test::readFile(data / "Downloads/kept"), "mine");
    // Checks both exists and is_symlink, so a dangling link would also fail.
    EXPECT_FALSE(fs::exists(data / "Missing") || fs::is_symlink(data / "Missing"));
}

TEST(LinuxLauncherRun, a_running_copy_is_not_started_twice_and_a_browser_hands_over_to_it)
{
    // On a second launch the two strategies differ: home override refuses a second copy, while the
    // chromium strategy starts the program again.
    for (auto strategy : { SeparationStrategy::homeOverride, SeparationStrategy::chromiumUserDataDir }) {
        SCOPED_TRACE(std::string(rawValue(strategy)));
        DesktopApp app;
        app.write(app.instance(strategy));
        const pid_t first = app.harness.start(app.bundle, {}, LauncherHarness::AppStays::yes);
        ASSERT_TRUE(LauncherHarness::waitUntil([&] { return app.harness.appStarts().size() == 1; }));
        EXPECT_EQ(app.harness.appStarts()[0].pid, first);
        const fs::path pidFile = app.bundle / "Contents/Resources/OskelPID";
        EXPECT_EQ(test::readFile(pidFile), std::to_string(first) + "\n");

        // The second launch carries an address as its argument.
        const pid_t second = app.harness.start(app.bundle, { "https://example.com" });
        if (strategy == SeparationStrategy::homeOverride) {
            EXPECT_EQ(LauncherHarness::wait(second), 0);
            EXPECT_EQ(app.harness.appStarts().size(), 1u) << "no second copy";
        } else {
            // Started again on the same data folder, the browser passes the
            // address to the running copy; the PID file stays the copy's.
            ASSERT_TRUE(LauncherHarness::waitUntil([&] { return app.harness.appStarts().size() == 2; }));
            // The address arrives as the last argument of the second start.
            EXPECT_EQ(app.harness.appStarts()[1].arguments.back(), "https://example.com");
            app.harness.releaseApps();
            EXPECT_EQ(LauncherHarness::wait(second), 0);
        }
        // Under both strategies the PID file still names the first copy.
        EXPECT_EQ(test::readFile(pidFile), std::to_string(first) + "\n");
        app.harness.releaseApps();
        EXPECT_EQ(LauncherHarness::wait(first), 0);

        // A recorded process that is not this instance's copy (here, the
        // test itself) does not stop the launch.
        test::writeFile(pidFile, std::to_string(::getpid()) + "\n");
        const auto before = app.harness.appStarts().size();
        EXPECT_EQ(app.harness.run(app.bundle), 0);
        // The foreign PID leads to exactly one new start.
        EXPECT_EQ(app.harness.appStarts().size(), before + 1);
    }
}

TEST(LinuxLauncherRun, a_moved_entry_is_found_again_by_its_id_and_a_removed_app_fails_clearly)
{
    DesktopApp app;
    app.write(app.instance(SeparationStrategy::none));
    // The entry moved to the user's own folder: found there by its ID.
    const fs::path moved = app.harness.home() / ".local/share/applications/org.example.Notes.desktop";
    fs::create_directories(moved.parent_path());
    // The entry leaves the system folder for the user's applications folder.
    fs::rename(app.entry, moved);
    // session() makes the launcher look in the user's folder; exit 0 and one start.
    EXPECT_EQ(app.harness.wait(app.harness.start(app.bundle, {}, LauncherHarness::AppStays::no, app.session())), 0);
    EXPECT_EQ(app.harness.appStarts().size(), 1u);

    // No entry anywhere, or an entry whose program is gone: nothing starts.
    fs::remove(moved);
    EXPECT_EQ(app.harness.wait(app.harness.start(app.bundle, {}, LauncherHarness::AppStays::no, app.session())), 1);
    // An entry back at the stored path, but with no Exec line and with its program removed; the
    // launch must still fail with 1.
    test::writeFile(app.entry, "[Desktop Entry]\n");
    fs::remove(app.program);
    EXPECT_EQ(app.harness.wait(app.harness.start(app.bundle, {}, LauncherHarness::AppStays::no, app.session())), 1);
    // Only the first launch of this test started anything.
    EXPECT_EQ(app.harness.appStarts().size(), 1u);
}
