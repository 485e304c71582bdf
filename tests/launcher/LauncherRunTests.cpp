/*
 * Runs generated launcher scripts inside a LauncherHarness that fakes an installed original app,
 * then checks what the started app received and what the launch left on disk. Each test builds a
 * harness, creates the original with makeOriginalApp, writes an instance bundle whose launcher
 * comes from appLauncherScript or webLauncherScript, and runs or starts it. It then reads the
 * harness's records: appStarts() gives each started program with its arguments, environment,
 * process id and working folder, and toolCalls(name) gives alerts and JavaScript helper calls. A
 * fresh harness per test or per row keeps these records from carrying over.
 */
#include "common/PropertyList.hpp"
#include "manager/bundle/LauncherScript.hpp"
#include "tests/support/LauncherHarness.hpp"
#include "tests/support/SampleInstances.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace oskel;
using oskel::test::LauncherHarness;
using testing::ElementsAre;
using testing::IsEmpty;
namespace fs = std::filesystem;

namespace {

// Bundle identifier of the fake original; the missing-original alert expects it inside its
// message.
const std::string appID = "com.example.Original";

// Base instance for most tests: a sample app named "Work" whose stored target is Original.app in
// the harness's applications folder. Tests then move the original or change fields to reach other
// paths through the launcher.
Instance appInstance(const LauncherHarness& harness)
{
    auto instance = test::sampleApp("Work", test::sampleID);
    instance.targetBundleID = appID;
    instance.targetPath = (harness.applications() / "Original.app").string();
    return instance;
}

// Every test writes its instance bundle here, so files such as Contents/Resources/OskelPID are
// read back from under this path.
fs::path bundleOf(const LauncherHarness& harness) { return harness.root() / "Out/Work.app"; }

// Returns nullopt both when the file cannot be read as a property list and when its top level is
// not a dictionary, so one ASSERT_TRUE covers both failures.
std::optional<PlistDictionary> readDictionary(const fs::path& path)
{
    auto value = readPropertyListFile(path);
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

} // namespace

TEST(LauncherRun, each_strategy_hands_its_arguments_and_exports_to_the_app)
{
    // One launch per row: the strategy and settings fed into the instance, and what the started
    // app must then see.
    struct Row {
        const char* label;
        SeparationStrategy strategy;
        std::optional<std::string> dataPath; // "@" stands for the harness root
        std::optional<std::string> language;
        AppearanceOverride appearance;
        std::string targetBundleID;
        std::vector<std::string> expectedArguments; // "$DATA" is replaced
        std::map<std::string, std::string> expectedExports; // "$DATA" is replaced; "" = must be absent
    };
    // Words after the strategy's own flags come from instance.arguments ("open") and then from the
    // launcher's own arguments ("me"), in that order. Language and appearance become flags only
    // for some strategies. The firefox rows expect none. "none" turns "fr" and light into
    // -AppleLanguages and -NSRequiresAquaSystemAppearance. Home override turns dark into
    // -AppleInterfaceStyle. DISCORD_USER_DATA_DIR is expected only in the electron row with its
    // own target identifier, and must be absent in the other.
    const std::vector<Row> rows = {
        { "chromium", SeparationStrategy::chromiumUserDataDir, "~/Data/Chrome it's", "ar", AppearanceOverride::dark,
            appID, { "--user-data-dir=$DATA", "--lang=ar", "--force-dark-mode", "open", "me" }, {} },
        { "electron Discord", SeparationStrategy::electronUserDataDir, "@/Discord", std::nullopt,
            AppearanceOverride::light, "com.hnc.DiscordPTB", { "--user-data-dir=$DATA", "open", "me" },
            { { "DISCORD_USER_DATA_DIR", "$DATA" } } },
        { "electron other", SeparationStrategy::electronUserDataDir, "@/Other", std::nullopt,
            AppearanceOverride::system, appID, { "--user-data-dir=$DATA", "open", "me" },
            { { "DISCORD_USER_DATA_DIR", "" } } },
        { "firefox", SeparationStrategy::firefoxProfile, "~/Fox", "de", AppearanceOverride::dark, appID,
            { "-profile", "$DATA", "-no-remote", "open", "me" }, {} },
        { "firefox without data", SeparationStrategy::firefoxProfile, std::nullopt, "de", AppearanceOverride::dark,
            appID, { "open", "me" }, {} },
        { "none", SeparationStrategy::none, std::nullopt, "fr", AppearanceOverride::light, appID,
            { "-AppleLanguages", "(fr)", "-NSRequiresAquaSystemAppearance", "YES", "open", "me" }, {} },
        { "home override", SeparationStrategy::homeOverride, "~/Home", std::nullopt, AppearanceOverride::dark, appID,
            { "-AppleInterfaceStyle", "Dark", "open", "me" },
            { { "HOME", "$DATA" }, { "CFFIXED_USER_HOME", "$DATA" } } },
    };
    // A fresh harness for each row keeps app starts and created folders of one row out of the
    // next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LauncherHarness harness;
        // The original is made with the row's identifier, not appID, because the electron export
        // depends on the target identifier.
        harness.makeOriginalApp(harness.applications() / "Original.app", row.targetBundleID);
        Instance instance = appInstance(harness);
        instance.targetBundleID = row.targetBundleID;
        instance.strategy = row.strategy;
        instance.language = row.language;
        instance.appearance = row.appearance;
        instance.arguments = { "open" };
        // "~/hello" must be expanded against the HOME the app actually gets, and the key with a
        // trailing newline must not reach the app as "TRAILING".
        instance.environment = { { "GREETING", "~/hello" }, { "WITH-DASH", "no" }, { "TRAILING\n", "no" } };
        std::string data;
        // dataPath is stored as written, with "~/" left for the launcher to expand, while data
        // holds the absolute folder the app must see. Example: "~/Data/Chrome it's" becomes
        // harness.home() + "/Data/Chrome it's", and "@/Discord" becomes the harness root +
        // "/Discord" in both places.
        if (row.dataPath) {
            std::string path = *row.dataPath;
            if (path.starts_with("@"))
                path = harness.root().string() + path.substr(1);
            instance.dataPath = path;
            data = path.starts_with("~/") ? harness.home().string() + path.substr(1) : path;
        }
        // An empty key list is passed; only the identity-mode test passes keys.
        harness.makeInstanceBundle(bundleOf(harness), appLauncherScript(instance, {}));
        // "me" is the launcher's own argument, expected after the instance's arguments.
        ASSERT_EQ(harness.run(bundleOf(harness), { "me" }), 0);

        auto starts = harness.appStarts();
        ASSERT_EQ(starts.size(), 1u);
        auto expected = row.expectedArguments;
        // Each expected word holds "$DATA" at most once, so one replacement per word is enough; 5
        // is the length of "$DATA". Example: "--user-data-dir=$DATA" with data "/h/Data/Chrome
        // it's" becomes "--user-data-dir=/h/Data/Chrome it's", which must arrive as one argument
        // despite the space and apostrophe.
        for (auto& word : expected)
            if (auto at = word.find("$DATA"); at != std::string::npos)
                word.replace(at, 5, data);
        EXPECT_EQ(starts[0].arguments, expected);
        // Every non-empty expected export in the rows is "$DATA", so it is compared with data
        // directly.
        for (const auto& [key, value] : row.expectedExports) {
            if (value.empty()) {
                EXPECT_FALSE(starts[0].environment.contains(key)) << key;
            } else {
                EXPECT_EQ(starts[0].environment[key], data) << key;
            }
        }
        // Strategies other than home override must leave HOME as the harness's home.
        if (row.strategy != SeparationStrategy::homeOverride) {
            EXPECT_EQ(starts[0].environment["HOME"], harness.home().string());
        }
        // User variables are exported after HOME, so "~/" names the home the app sees.
        EXPECT_EQ(starts[0].environment["GREETING"], starts[0].environment["HOME"] + "/hello");
        EXPECT_FALSE(starts[0].environment.contains("TRAILING"));
        // data stays empty for rows without a data path; for the others the launcher must have
        // created the folder.
        if (!data.empty()) {
            EXPECT_TRUE(fs::is_directory(data)) << "the data folder is created: " << data;
        }
        // The original's executable is started directly from inside its bundle.
        EXPECT_EQ(starts[0].program, harness.applications() / "Original.app/Contents/MacOS/App");
        EXPECT_EQ(starts[0].workingFolder, fs::current_path()) << "the launcher does not change folders";
    }
}

TEST(LauncherRun, home_override_builds_the_library_skeleton_and_links_only_home_items_that_exist_and_are_free)
{
    LauncherHarness harness;
    harness.makeOriginalApp(harness.applications() / "Original.app", appID);
    // The absolute form of the instance's "~/Instances/Home" data path.
    const fs::path data = harness.home() / "Instances/Home";
    // Documents, Pictures and Library/Fonts exist in the real home; "Missing", listed below as a
    // link, exists nowhere.
    fs::create_directories(harness.home() / "Documents");
    fs::create_directories(harness.home() / "Pictures");
    fs::create_directories(harness.home() / "Library/Fonts");
    fs::create_directories(data / "Pictures/own"); // already the instance's own
    fs::create_directories(data / "Library");
    fs::create_symlink("/nonexistent", data / "Library/Fonts"); // dangling, but in place

    Instance instance = appInstance(harness);
    instance.strategy = SeparationStrategy::homeOverride;
    instance.dataPath = "~/Instances/Home";
    // Of these, only Documents is expected to become a link. Pictures is already a real folder in
    // the data, Library/Fonts is already a link there, and Missing is absent from the home.
    instance.homeLinks = { "Documents", "Pictures", "Library/Fonts", "Missing" };
    harness.makeInstanceBundle(bundleOf(harness), appLauncherScript(instance, {}));
    ASSERT_EQ(harness.run(bundleOf(harness)), 0);

    // The library skeleton and tmp must exist in the data folder after the launch.
    for (auto folder : { "Library/Application Support", "Library/Preferences", "Library/Caches", "tmp" })
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    EXPECT_TRUE(fs::is_symlink(data / "Documents"));
    EXPECT_EQ(fs::read_symlink(data / "Documents"), harness.home() / "Documents");
    EXPECT_FALSE(fs::is_symlink(data / "Pictures"));
    EXPECT_TRUE(fs::is_directory(data / "Pictures/own"));
    // read_symlink rather than exists, because a dangling link reports as not existing; the link
    // must still point at its old target, not at the home's Library/Fonts.
    EXPECT_EQ(fs::read_symlink(data / "Library/Fonts"), "/nonexistent");
    // symlink_status, so that even a dangling link named Missing would fail the check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "Missing")));
    auto starts = harness.appStarts();
    ASSERT_EQ(starts.size(), 1u);
    // Both HOME and CFFIXED_USER_HOME must name the absolute data folder.
    EXPECT_EQ(starts[0].environment["HOME"], data.string());
    EXPECT_EQ(starts[0].environment["CFFIXED_USER_HOME"], data.string());
}

TEST(LauncherRun, the_pid_file_holds_the_process_id_of_the_started_app_and_a_second_start_brings_it_forward)
{
    LauncherHarness harness;
    harness.makeOriginalApp(harness.applications() / "Original.app", appID);
    harness.makeInstanceBundle(bundleOf(harness), appLauncherScript(appInstance(harness), {}));

    // AppStays::yes keeps the fake app running until releaseApps, so the later launch finds a live
    // process behind the PID file.
    const pid_t launcher = harness.start(bundleOf(harness), {}, LauncherHarness::AppStays::yes);
    // start returns without waiting, so the test polls until the app start is recorded.
    ASSERT_TRUE(LauncherHarness::waitUntil([&] { return harness.appStarts().size() == 1; }));
    // exec replaced the launcher: the app runs under the launcher's process id.
    EXPECT_EQ(harness.appStarts()[0].pid, launcher);
    // The PID file holds the decimal process id followed by one newline.
    EXPECT_EQ(test::readFile(bundleOf(harness) / "Contents/Resources/OskelPID"), std::to_string(launcher) + "\n");

    EXPECT_EQ(harness.run(bundleOf(harness), { "again" }), 0);
    EXPECT_EQ(harness.appStarts().size(), 1u) << "no second copy";
    // Instead of starting a copy, the second launch makes exactly one JavaScript helper call whose
    // second field is the running process id.
    auto forward = harness.toolCalls("javascript");
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_THAT(forward[0].fields, ElementsAre(testing::HasSubstr("0x72617070"), std::to_string(launcher)));

    // Releasing the app ends the process that exec gave over to it, so the status waited for is
    // the app's own.
    harness.releaseApps();
    EXPECT_EQ(LauncherHarness::wait(launcher), 0);

    // A recorded process id that now belongs to another program (here, this
    // test) does not stop the launch.
    test::writeFile(bundleOf(harness) / "Contents/Resources/OskelPID", std::to_string(::getpid()) + "\n");
    EXPECT_EQ(harness.run(bundleOf(harness)), 0);
    // The foreign PID leads to a new start, two in all, and to no further JavaScript call.
    EXPECT_EQ(harness.appStarts().size(), 2u);
    EXPECT_EQ(harness.toolCalls("javascript").size(), 1u);
}

TEST(LauncherRun, a_moved_original_is_found_again_by_bundle_identifier)
{
    LauncherHarness harness;
    // The original exists only under a new folder and name; its bundle identifier is still appID.
    harness.makeOriginalApp(harness.applications() / "Moved/Original 2.app", appID);
    Instance instance = appInstance(harness); // its stored path no longer exists
    harness.makeInstanceBundle(bundleOf(harness), appLauncherScript(instance, {}));
    ASSERT_EQ(harness.run(bundleOf(harness)), 0);
    auto starts = harness.appStarts();
    ASSERT_EQ(starts.size(), 1u);
    // The launcher located the moved bundle by appID and started its executable.
    EXPECT_EQ(starts[0].program, harness.applications() / "Moved/Original 2.app/Contents/MacOS/App");
}

TEST(LauncherRun, a_missing_original_shows_the_alert_in_the_first_preferred_language_and_starts_nothing)
{
    struct Row {
        std::vector<std::string> languages;
        std::string expectedStart;
    };
    // With no preferred languages the message is English. With "en-GB" first it is English
    // although "ar" follows, and with "ar-SA" first it is Arabic although "en" follows. So only
    // the first language counts, and a region suffix does not stop a match. "Bob's" keeps its
    // apostrophe inside typographic quotes in both texts.
    for (const Row& row : { Row { {}, "The original app for “Bob's” could not be found (com.example.Original)." },
             Row { { "en-GB", "ar" }, "The original app for “Bob's”" },
             Row { { "ar-SA", "en" }, "تعذّر العثور على التطبيق الأصلي لـ «Bob's» (com.example.Original)." } }) {
        // No original is made at all, so both the stored path and the identifier lookup fail.
        LauncherHarness harness;
        if (!row.languages.empty())
            harness.setPreferredLanguages(row.languages);
        Instance instance = appInstance(harness);
        instance.name = "Bob's";
        harness.makeInstanceBundle(bundleOf(harness), appLauncherScript(instance, {}));
        // Exit status 1 marks the failed launch; exactly one alert, no app start and no PID file
        // follow.
        EXPECT_EQ(harness.run(bundleOf(harness)), 1);
        auto alerts = harness.toolCalls("alert");
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_THAT(alerts[0].fields, ElementsAre(testing::StartsWith(row.expectedStart)));
        EXPECT_THAT(harness.appStarts(), IsEmpty());
        EXPECT_FALSE(fs::exists(bundleOf(harness) / "Contents/Resources/OskelPID"));
    }
}

TEST(LauncherRun, identity_mode_syncs_the_mirror_only_when_stale_and_writes_preferences_every_launch)
{
    LauncherHarness harness;
    const fs::path original = harness.applications() / "Original.app";
    // The original's Info.plist carries a key the mirror must keep (LSEnvironment) and keys it
    // must drop (SUFeedURL, CFBundleURLTypes).
    harness.makeOriginalApp(original, appID, "App",
        PlistDictionary { { "CFBundleName", "Original" }, { "SUFeedURL", "https://example.com/feed" },
            { "CFBundleURLTypes", PlistArray {} }, { "LSEnvironment", PlistDictionary { { "A", "1" } } } });
    test::writeFile(original / "Contents/MacOS/Helper", "helper");
    test::writeFile(original / "Contents/Frameworks/Lib.framework/Lib", "lib");
    test::writeFile(original / "Contents/Resources/data.bin", "data");
    test::writeFile(original / "Contents/Resources/OskelIcon.icns", "theirs");
    // Two strings files in the same localization folder; only Localizable.strings is expected to
    // be linked into the mirror.
    test::writeFile(original / "Contents/Resources/de.lproj/InfoPlist.strings", "names");
    test::writeFile(original / "Contents/Resources/de.lproj/Localizable.strings", "texts");
    test::writeFile(original / "Contents/_CodeSignature/CodeResources", "signature");

    Instance instance = appInstance(harness);
    instance.launchMode = LaunchMode::identity;
    instance.strategy = SeparationStrategy::none;
    instance.language = "ar";
    instance.appearance = AppearanceOverride::dark;
    const fs::path bundle = bundleOf(harness);
    const fs::path contents = bundle / "Contents";
    // The keys handed to appLauncherScript. The same three are set in the overrides property list
    // below and must win over the original's values in the rebuilt Info.plist.
    const std::vector<std::string> keys = { "CFBundleExecutable", "CFBundleIdentifier", "CFBundleName" };
    harness.makeInstanceBundle(bundle, appLauncherScript(instance, keys));
    writePropertyListFile(PlistDictionary { { "CFBundleExecutable", "OskelLauncher" },
                              { "CFBundleIdentifier", instance.bundleIdentifier }, { "CFBundleName", "Work" } },
        contents / "Resources/OskelOverrides.plist", PlistFormat::xml);
    // The instance's own icon shares its name with a file in the original and must survive the
    // sync unchanged.
    test::writeFile(contents / "Resources/OskelIcon.icns", "ours");
    // Not a property list, so reading Info.plist later succeeds only if the sync rewrote it.
    test::writeFile(contents / "Info.plist", "stale");
    // A link into an original location that no longer exists; the sync must remove it.
    fs::create_symlink("/old/original/Contents/Gone", contents / "Gone");

    ASSERT_EQ(harness.run(bundle, { "doc" }), 0);
    // Executables are linked one by one, while Frameworks is linked as a whole folder.
    EXPECT_EQ(fs::read_symlink(contents / "MacOS/App"), original / "Contents/MacOS/App");
    EXPECT_EQ(fs::read_symlink(contents / "MacOS/Helper"), original / "Contents/MacOS/Helper");
    EXPECT_EQ(fs::read_symlink(contents / "Frameworks"), original / "Contents/Frameworks");
    EXPECT_EQ(fs::read_symlink(contents / "Resources/data.bin"), original / "Contents/Resources/data.bin");
    EXPECT_EQ(fs::read_symlink(contents / "Resources/de.lproj/Localizable.strings"),
        original / "Contents/Resources/de.lproj/Localizable.strings");
    // symlink_status checks that no entry exists at all, not even a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(contents / "Resources/de.lproj/InfoPlist.strings")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(contents / "_CodeSignature")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(contents / "Gone")));
    EXPECT_EQ(test::readFile(contents / "Resources/OskelIcon.icns"), "ours");
    auto info = readDictionary(contents / "Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(*(*info)["CFBundleIdentifier"].string(), instance.bundleIdentifier);
    EXPECT_EQ(*(*info)["CFBundleExecutable"].string(), "OskelLauncher");
    EXPECT_EQ(*(*info)["CFBundleName"].string(), "Work");
    EXPECT_TRUE(info->contains("LSEnvironment"));
    EXPECT_FALSE(info->contains("SUFeedURL"));
    EXPECT_FALSE(info->contains("CFBundleURLTypes"));
    // The stamp starts with the original's path and "|"; the rest is only compared as a whole in
    // later runs.
    const std::string stamp = test::readFile(contents / "Resources/OskelStamp");
    EXPECT_TRUE(stamp.starts_with(original.string() + "|")) << stamp;
    auto starts = harness.appStarts();
    ASSERT_EQ(starts.size(), 1u);
    // The app starts through the mirror's own link with only the launcher's argument; language and
    // appearance go to the preferences domain instead of flags.
    EXPECT_EQ(starts[0].program, contents / "MacOS/App");
    EXPECT_THAT(starts[0].arguments, ElementsAre("doc"));
    // The preferences domain named after the instance's bundle identifier under the harness home.
    const fs::path domain = harness.home() / ("Library/Preferences/" + instance.bundleIdentifier + ".plist");
    auto preferences = readDictionary(domain);
    ASSERT_TRUE(preferences);
    EXPECT_EQ((*preferences)["AppleLanguages"], PlistValue(PlistArray { "ar" }));
    EXPECT_EQ((*preferences)["AppleInterfaceStyle"], PlistValue("Dark"));

    // Nothing changed: no sync (a removed link stays removed), but the
    // preferences follow the launcher's current settings.
    fs::remove(contents / "Resources/data.bin");
    // Clearing the language and choosing light must remove both preference keys on the next
    // launch, even though nothing is synced.
    instance.language.reset();
    instance.appearance = AppearanceOverride::light;
    // replaceLauncher swaps only the launcher script, leaving the mirror and the stamp as they
    // are.
    harness.replaceLauncher(bundle, appLauncherScript(instance, keys));
    ASSERT_EQ(harness.run(bundle), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(contents / "Resources/data.bin")));
    preferences = readDictionary(domain);
    ASSERT_TRUE(preferences);
    EXPECT_FALSE(preferences->contains("AppleLanguages"));
    EXPECT_FALSE(preferences->contains("AppleInterfaceStyle"));

    // An update of the original changes the stamp: sync.
    fs::last_write_time(original / "Contents/Info.plist",
        fs::last_write_time(original / "Contents/Info.plist") - std::chrono::hours(1));
    // Only the modification time of the original's Info.plist changed, and that is enough to make
    // the stamp differ.
    ASSERT_EQ(harness.run(bundle), 0);
    EXPECT_TRUE(fs::is_symlink(contents / "Resources/data.bin"));
    EXPECT_NE(test::readFile(contents / "Resources/OskelStamp"), stamp);

    // The executable's link is missing: sync, although the stamp matches.
    fs::remove(contents / "Resources/data.bin");
    // With the executable link gone the launcher must sync even though the stamp matches; that
    // sync also brings back data.bin.
    fs::remove(contents / "MacOS/App");
    ASSERT_EQ(harness.run(bundle), 0);
    EXPECT_TRUE(fs::is_symlink(contents / "MacOS/App"));
    EXPECT_TRUE(fs::is_symlink(contents / "Resources/data.bin"));
    // One app start for each of the four launches.
    EXPECT_EQ(harness.appStarts().size(), 4u);
}

TEST(LauncherRun, the_route_watcher_starts_only_with_a_non_empty_routes_file)
{
    LauncherHarness harness;
    harness.makeOriginalApp(harness.applications() / "Original.app", appID);
    const fs::path bundle = bundleOf(harness);
    // RouteWatcher::present lets the script start a watcher; the routes file decides whether it
    // does.
    harness.makeInstanceBundle(bundle, appLauncherScript(appInstance(harness), {}, RouteWatcher::present));
    const fs::path routes = bundle / "Contents/Resources/OskelRoutes";

    // This launch and the next (empty routes file) each start the app but must start no watcher.
    ASSERT_EQ(harness.run(bundle), 0); // no routes file
    test::writeFile(routes, "");
    ASSERT_EQ(harness.run(bundle), 0);
    test::writeFile(routes, "slack discord");
    // start rather than run, so the launcher's process id is known for the expected fields.
    const pid_t launcher = harness.start(bundle);
    ASSERT_EQ(LauncherHarness::wait(launcher), 0);
    // The watcher call may be recorded after the launcher exits, so the test polls for it.
    ASSERT_TRUE(LauncherHarness::waitUntil([&] { return !harness.toolCalls("javascript").empty(); }));
    // By now a watcher of the earlier launches would have been recorded too.
    auto watchers = harness.toolCalls("javascript");
    ASSERT_EQ(watchers.size(), 1u);
    // The canonical bundle path, so the expected field matches even if the harness root passes
    // through symbolic links.
    const std::string front = fs::canonical(bundle).string() + "/Contents/Resources/OskelFront";
    // Fields: a script using LSSetDefaultHandlerForURLScheme, the launcher's process id, the
    // manager's and the original's bundle identifiers, the front file path, then each word of the
    // routes file as its own field.
    EXPECT_THAT(watchers[0].fields,
        ElementsAre(testing::HasSubstr("LSSetDefaultHandlerForURLScheme"), std::to_string(launcher),
            "com.norvane.oskel", appID, front, "slack", "discord"));
    // Three launches gave three app starts; the watcher does not replace the app.
    EXPECT_EQ(harness.appStarts().size(), 3u);
}

TEST(LauncherRun, the_web_launcher_execs_the_runtime_with_the_instance_id_and_finds_a_moved_runtime)
{
    LauncherHarness harness;
    Instance web = appInstance(harness);
    web.kind = InstanceKind::web;
    const fs::path oskel = harness.applications() / "Oskel.app";
    // The runner sits inside the manager's bundle, which lets a runner that has moved be found
    // through the manager's identifier.
    const fs::path runner = oskel / "Contents/Helpers/Oskel Web.app";
    harness.makeOriginalApp(oskel, "com.norvane.oskel", "Oskel");
    harness.makeOriginalApp(runner, "com.norvane.oskel.web", "Oskel Web");
    const fs::path bundle = bundleOf(harness);

    harness.makeInstanceBundle(bundle, webLauncherScript(web, runner));
    // "ignored" must not reach the runner: every start expects only the instance flag and ID.
    const pid_t launcher = harness.start(bundle, { "ignored" });
    ASSERT_EQ(LauncherHarness::wait(launcher), 0);
    // The stored location is gone: found again through Oskel's bundle identifier.
    harness.replaceLauncher(bundle, webLauncherScript(web, harness.root() / "Old/Oskel Web.app"));
    ASSERT_EQ(harness.run(bundle), 0);

    auto starts = harness.appStarts();
    ASSERT_EQ(starts.size(), 2u);
    for (const auto& start : starts) {
        EXPECT_THAT(start.arguments, ElementsAre("--oskel-instance", "1A2B3C4D-0000-4000-8000-00000000ABCD"));
        EXPECT_EQ(start.program, runner / "Contents/MacOS/Oskel Web");
    }
    // The first start replaced the launcher by exec. The PID file afterwards holds the second
    // start's id, so each launch rewrites it.
    EXPECT_EQ(starts[0].pid, launcher);
    EXPECT_EQ(test::readFile(bundle / "Contents/Resources/OskelPID"), std::to_string(starts[1].pid) + "\n");

    // Nowhere to be found: the alert, and nothing starts.
    fs::remove_all(oskel);
    // With the manager's bundle removed, neither the stored runner path nor the identifier leads
    // anywhere; the alert is expected in Arabic, the first preferred language.
    harness.setPreferredLanguages({ "ar" });
    // Exit status 1, and the start count stays at two.
    EXPECT_EQ(harness.run(bundle), 1);
    EXPECT_THAT(harness.toolCalls("alert"),
        ElementsAre(testing::Field(&test::ToolCall::fields,
            ElementsAre("يلزم وجود Oskel لفتح نسخة الويب هذه. أعد تثبيت Oskel ثم حاول مرة أخرى."))));
    EXPECT_EQ(harness.appStarts().size(), 2u);
}
