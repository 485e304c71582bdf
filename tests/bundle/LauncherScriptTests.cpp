/*
 * Checks the shell launchers the bundle code generates: the quoting helpers for plain words and
 * tilde paths, whole scripts compared with stored golden files, and particular properties of the
 * text. The properties are where the functions block is spliced in, what a home override without a
 * data folder leaves out, and how override keys are quoted. expectGolden either rewrites a golden
 * file or compares against it, depending on an environment variable. baseInstance gives every case
 * the same sample instance with a target bundle identifier and path, which each case then adjusts.
 * The route watcher test writes a temporary app folder with an Info.plist so that routeWatcherFor
 * has declared schemes to read.
 */
#include "common/PropertyList.hpp"
#include "manager/bundle/LauncherScript.hpp"
#include "manager/bundle/LinuxLauncherScript.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace oskel;

namespace {

// Whole generated launchers are compared with the files in tests/bundle/golden/.
// After a deliberate change to the script text, regenerate them with
//   OSKEL_UPDATE_GOLDEN=1 build/tests/test_bundle --gtest_filter='LauncherGolden*'
// and review the diff like any other change.
void expectGolden(const std::string& name, const std::string& text)
{
    // The golden files are resolved against the source tree rather than the build tree, so
    // OSKEL_SOURCE_DIR has to be defined when this file is compiled, and regenerated files land
    // beside the sources for review.
    const std::filesystem::path path = std::filesystem::path(OSKEL_SOURCE_DIR) / "tests/bundle/golden" / name;
    // getenv only tests presence, so any value, even an empty one, switches to writing; in that
    // mode the helper compares nothing and the case passes.
    if (std::getenv("OSKEL_UPDATE_GOLDEN")) {
        test::writeFile(path, text);
        return;
    }
    // ASSERT returns from this helper only, not from the calling test, so the remaining golden
    // cases in the same test still run and report.
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; regenerate with OSKEL_UPDATE_GOLDEN=1";
    EXPECT_EQ(test::readFile(path), text) << "generated text drifted from " << path;
}

// Every case starts from this one sample, so golden files differ only in the fields each case
// sets; passing test::sampleID keeps the instance's identity the same on every run.
Instance baseInstance()
{
    auto instance = test::sampleApp("Work", test::sampleID);
    instance.targetBundleID = "com.example.App";
    instance.targetPath = "/Applications/App.app";
    return instance;
}

// Eleven keys, sorted, passed as the override list. mirrorFunctions writes keys in the order it is
// given (see the hostile-key test), so their order here shapes the golden text.
const std::vector<std::string> overrideKeys = { "CFBundleDisplayName", "CFBundleExecutable", "CFBundleIconFile",
    "CFBundleIdentifier", "CFBundleName", "CFBundleSignature", "NSRequiresAquaSystemAppearance", "OskelInstance",
    "SUAllowsAutomaticUpdates", "SUAutomaticallyUpdate", "SUEnableAutomaticChecks" };

} // namespace

TEST(LauncherScript, quoting_rules)
{
    // An empty string still becomes a quoted pair, so it stays one empty argument instead of
    // vanishing when the shell splits words.
    EXPECT_EQ(shellQuote(""), "''");
    // A single quote cannot appear inside a single-quoted word, so "it's" becomes 'it', then an
    // escaped quote, then 's'.
    EXPECT_EQ(shellQuote("it's"), R"('it'\''s')");
    // Inside single quotes $, backticks, backslashes and double quotes are all literal, so they
    // pass through unchanged.
    EXPECT_EQ(shellQuote("$(x) `y` \\ \"z\""), "'$(x) `y` \\ \"z\"'");
    // Only a leading tilde is expanded. It becomes "$HOME" in double quotes, so a home folder
    // containing spaces stays one word.
    EXPECT_EQ(shellPathWord("~"), "\"$HOME\"");
    // The expanded home and the single-quoted remainder are written side by side, and the shell
    // joins them into one word: "$HOME" followed by '/Library/it'\''s'.
    EXPECT_EQ(shellPathWord("~/Library/it's"), R"("$HOME"'/Library/it'\''s')");
    // A ~user form and a tilde that is not the first character are not expanded; the whole path is
    // quoted as plain text.
    EXPECT_EQ(shellPathWord("~other/x"), "'~other/x'");
    EXPECT_EQ(shellPathWord("/abs/~/x"), "'/abs/~/x'");
}

// Each case is a whole launcher; between them they cover both launch modes,
// every strategy, tilde/absolute/absent data folders, language and appearance
// combinations, the Discord variable, home links, dropped environment keys, a
// name with a quote and a newline, and the web launcher.
TEST(LauncherGolden, whole_texts_match_the_reviewed_files)
{
    {
        // The name carries a quote and a newline so that quoting in messages and in the header
        // comment is exercised. Of the environment keys, those paired with "no" (a leading digit,
        // a dash, a trailing newline) are not valid shell variable names.
        Instance chromium = baseInstance();
        chromium.name = "Bob's\nWork";
        chromium.family = AppFamily::chromium;
        chromium.strategy = SeparationStrategy::chromiumUserDataDir;
        chromium.dataPath = "~/Library/Application Support/Oskel/Instances/Bob's Work-1A2B3C4D";
        chromium.language = "ar";
        chromium.appearance = AppearanceOverride::dark;
        // The arguments exercise both helpers: a tilde path containing a space, a bare tilde, and
        // a word with a single quote.
        chromium.arguments = { "--flag", "~/file with space", "~", "it's" };
        chromium.environment
            = { { "b", "~/x" }, { "A", "1" }, { "1BAD", "no" }, { "WITH-DASH", "no" }, { "TRAILING\n", "no" } };
        expectGolden("direct-chromium.launcher", appLauncherScript(chromium, overrideKeys, RouteWatcher::absent));
    }
    {
        // In this test only this case passes RouteWatcher::present, and only this case uses an
        // absolute data folder outside the home.
        Instance discord = baseInstance();
        discord.family = AppFamily::electron;
        discord.strategy = SeparationStrategy::electronUserDataDir;
        discord.targetBundleID = "com.hnc.DiscordCanary";
        discord.targetPath = "/Applications/Discord Canary.app";
        discord.dataPath = "/Volumes/Data/Discord";
        discord.appearance = AppearanceOverride::light;
        expectGolden("direct-electron-discord.launcher", appLauncherScript(discord, {}, RouteWatcher::present));
    }
    {
        // Covers the firefoxProfile strategy with a language and no appearance set, leaving the
        // data folder as baseInstance leaves it.
        Instance firefox = baseInstance();
        firefox.family = AppFamily::firefox;
        firefox.strategy = SeparationStrategy::firefoxProfile;
        firefox.language = "de";
        expectGolden("direct-firefox-no-data.launcher", appLauncherScript(firefox, {}, RouteWatcher::absent));
    }
    {
        // The home links include a name with a quote, so the link commands quote each entry; the
        // tilde data path exercises shellPathWord inside the home setup.
        Instance home = baseInstance();
        home.strategy = SeparationStrategy::homeOverride;
        home.dataPath = "~/Instances/Home";
        home.homeLinks = { "Documents", "Library/Fonts", "it's" };
        home.language = "fr";
        home.appearance = AppearanceOverride::light;
        expectGolden("direct-home-override.launcher", appLauncherScript(home, {}, RouteWatcher::absent));
    }
    {
        // Identity launch mode combined with a home override and an absolute data folder; the case
        // passes the full override list.
        Instance identity = baseInstance();
        identity.strategy = SeparationStrategy::homeOverride;
        identity.launchMode = LaunchMode::identity;
        identity.dataPath = "/Users/me/Instances/Identity";
        identity.language = "ar";
        identity.appearance = AppearanceOverride::dark;
        identity.arguments = { "-x" };
        expectGolden(
            "identity-home-override.launcher", appLauncherScript(identity, overrideKeys, RouteWatcher::absent));
    }
    {
        // Identity mode with nothing else changed, which the golden file name records as no
        // separation and no data.
        Instance plain = baseInstance();
        plain.launchMode = LaunchMode::identity;
        expectGolden("identity-none-no-data.launcher", appLauncherScript(plain, overrideKeys, RouteWatcher::absent));
    }
    {
        // A web instance has no target app, so both target fields are cleared. webLauncherScript
        // takes the runner app's path instead of override keys.
        Instance web = baseInstance();
        web.kind = InstanceKind::web;
        web.name = "Mail's";
        web.targetBundleID.reset();
        web.targetPath.reset();
        expectGolden("web.launcher", webLauncherScript(web, "/Applications/Oskel.app/Contents/Helpers/Oskel Web.app"));
    }
}

// The desktop's own applications: each separation, both launch modes, the
// hand-over to a running copy, language and appearance, and the watcher.
TEST(LauncherGolden, desktop_app_launchers_match_the_reviewed_files)
{
    // Each desktop case takes its family's defaultStrategy, so a change to that mapping alters
    // these golden files. The target path is a .desktop file under /usr/share/applications.
    auto desktopInstance = [](AppFamily family, const std::string& id) {
        Instance instance = baseInstance();
        instance.family = family;
        instance.strategy = defaultStrategy(family);
        instance.targetBundleID = id;
        instance.targetPath = "/usr/share/applications/" + id;
        instance.dataPath = "~/Library/Application Support/Oskel/Instances/Work 1A2B3C4D";
        return instance;
    };
    {
        Instance chromium = desktopInstance(AppFamily::chromium, "chromium.desktop");
        chromium.name = "Bob's\nWork";
        chromium.launchMode = LaunchMode::identity;
        chromium.language = "pt-BR";
        chromium.appearance = AppearanceOverride::dark;
        chromium.arguments = { "~/file with space", "it's" };
        chromium.environment = { { "A", "1" }, { "WITH-DASH", "no" } };
        // linuxLauncherScript receives the command to run as separate words; here an extra
        // --new-window word follows the executable.
        expectGolden("desktop-identity-chromium.launcher",
            linuxLauncherScript(chromium, { "/usr/bin/chromium", "--new-window" }, RouteWatcher::absent));
    }
    {
        Instance firefox = desktopInstance(AppFamily::firefox, "firefox-esr.desktop");
        firefox.appearance = AppearanceOverride::light;
        expectGolden("desktop-direct-firefox.launcher",
            linuxLauncherScript(firefox, { "/usr/lib/firefox-esr/firefox-esr" }, RouteWatcher::absent));
    }
    {
        Instance discord = desktopInstance(AppFamily::electron, "discord.desktop");
        discord.launchMode = LaunchMode::identity;
        expectGolden("desktop-identity-electron-discord.launcher",
            linuxLauncherScript(discord, { "discord" }, RouteWatcher::present));
    }
    {
        // The command words include a percent sign and a word with a space, and the home links
        // include a dot folder, so all three must survive quoting.
        Instance home = desktopInstance(AppFamily::native, "org.example.Notes.desktop");
        home.launchMode = LaunchMode::identity;
        home.homeLinks = { "Documents", ".ssh", "it's" };
        home.language = "ar";
        expectGolden("desktop-identity-home-override.launcher",
            linuxLauncherScript(home, { "notes", "--profile=%", "a b" }, RouteWatcher::absent));
    }
    {
        // Clearing dataPath makes this the sandboxed case with no data folder, run through a
        // five-word command.
        Instance flatpak = desktopInstance(AppFamily::sandboxed, "com.example.Chat.desktop");
        flatpak.dataPath.reset();
        expectGolden("desktop-direct-sandboxed.launcher",
            linuxLauncherScript(flatpak,
                { "/usr/bin/flatpak", "run", "--branch=stable", "--command=chat", "com.example.Chat" },
                RouteWatcher::absent));
    }
}

// The name embeds the marker itself, so the test can show that only the header's own marker line
// receives the functions block.
TEST(LauncherScript, only_the_header_marker_line_is_replaced)
{
    Instance instance = baseInstance();
    instance.name = "A\n##FUNCTIONS##\nB";
    instance.launchMode = LaunchMode::identity;
    const std::string identity = appLauncherScript(instance, overrideKeys, RouteWatcher::absent);
    // The name's own marker survives inside the quoted message; the functions
    // appear once, where the header's marker was, before their first use.
    EXPECT_NE(identity.find("'The original app for “A\n##FUNCTIONS##\nB” could not"), std::string::npos);
    // sync_mirror is searched for a second time from just past its first match, which proves the
    // block was inserted exactly once.
    const auto functions = identity.find("sync_mirror() {");
    EXPECT_NE(functions, std::string::npos);
    EXPECT_EQ(identity.find("sync_mirror() {", functions + 1), std::string::npos);
    // The functions must come before TARGET= and before prefs is called on its own line; the shell
    // has to see a function's definition before it runs.
    EXPECT_LT(functions, identity.find("TARGET="));
    EXPECT_LT(identity.find("prefs() {"), identity.find("\nprefs\n"));
    EXPECT_NE(identity.find("}\n\n\nTARGET="), std::string::npos) << "the marker's newline and the empty line stay";
    // The header comment turns the newlines into blanks.
    EXPECT_NE(identity.find("for “A ##FUNCTIONS## B” —"), std::string::npos);

    // Direct mode with no override keys emits no mirror functions. The marker line goes with them,
    // leaving one blank line ("}\n\nTARGET=") where identity mode has two.
    instance.launchMode = LaunchMode::direct;
    const std::string direct = appLauncherScript(instance, {}, RouteWatcher::absent);
    EXPECT_NE(direct.find("'The original app for “A\n##FUNCTIONS##\nB” could not"), std::string::npos);
    EXPECT_NE(direct.find("}\n\nTARGET="), std::string::npos);
    EXPECT_EQ(direct.find("sync_mirror"), std::string::npos);

    // The web launcher keeps the empty line for the marker and never contains "$@", so it does not
    // forward its own arguments.
    const std::string web = webLauncherScript(instance, "/R.app");
    EXPECT_NE(web.find("}\n\n\nRUNNER="), std::string::npos) << "web launchers keep an empty line for the marker";
    EXPECT_EQ(web.find("\"$@\""), std::string::npos);
}

TEST(LauncherScript, home_override_without_a_data_folder_leaves_the_home_alone)
{
    // An absent data path and an empty one must behave alike: neither may move HOME, create
    // folders or make links.
    for (std::optional<std::string> dataPath : { std::optional<std::string>(), std::optional<std::string>("") }) {
        Instance instance = baseInstance();
        instance.strategy = SeparationStrategy::homeOverride;
        instance.dataPath = dataPath;
        instance.homeLinks = { "Documents" };
        const std::string script = appLauncherScript(instance, {}, RouteWatcher::absent);
        EXPECT_EQ(script.find("export HOME"), std::string::npos);
        EXPECT_EQ(script.find("mkdir -p"), std::string::npos);
        EXPECT_EQ(script.find("ln -s"), std::string::npos);
        // DATA is still assigned, as a quoted empty string, so the variable exists even without a
        // folder.
        EXPECT_NE(script.find("DATA=''\n"), std::string::npos);
    }
}

TEST(LauncherScript, hostile_override_keys_are_quoted_and_plain_ones_are_not)
{
    Instance instance = baseInstance();
    // One ordinary key and one holding a command substitution check that quoting is applied per
    // key.
    const std::string functions = mirrorFunctions(instance, { "CFBundleName", "$(touch x)" });
    // The keys land in a for loop's word list after SMAuthorizedClients: the plain key is left
    // bare, while the hostile one is single-quoted, so the shell never runs it.
    EXPECT_NE(functions.find(" SMAuthorizedClients CFBundleName '$(touch x)'; do "), std::string::npos);
}

TEST(LauncherScript, route_watcher_follows_the_schemes_the_original_declares)
{
    test::TemporaryDirectory folder;
    // Writes a minimal Info.plist with one URL type holding the given schemes and returns the app
    // folder's path.
    auto makeApp = [&](const std::string& name, PlistArray schemes) {
        PlistDictionary type { { "CFBundleURLSchemes", std::move(schemes) } };
        PlistDictionary info { { "CFBundleURLTypes", PlistArray { type } } };
        test::writeFile(folder / name / "Contents/Info.plist", serializePropertyList(info, PlistFormat::xml));
        return (folder / name).string();
    };
    Instance instance = baseInstance();
    instance.targetPath = makeApp("Chat.app", { "Slack" });
    // The upper-case scheme still counts, because scheme matching is case-insensitive (see
    // RoutableSchemes).
    EXPECT_EQ(routeWatcherFor(instance), RouteWatcher::present);
    // Called without a watcher argument, appLauncherScript works it out itself and includes
    // routeWatcherBlock() for this instance.
    EXPECT_NE(appLauncherScript(instance, {}).find(routeWatcherBlock()), std::string::npos);
    instance.launchMode = LaunchMode::identity;
    // Identity mode gets no watcher, even though the same app declares a supported scheme.
    EXPECT_EQ(routeWatcherFor(instance), RouteWatcher::absent);
    instance.launchMode = LaunchMode::direct;
    instance.targetPath = makeApp("Other.app", { "other" });
    // An app whose only scheme is unsupported gets no watcher, and its script has no OskelRoutes
    // text at all.
    EXPECT_EQ(routeWatcherFor(instance), RouteWatcher::absent);
    EXPECT_EQ(appLauncherScript(instance, {}).find("OskelRoutes"), std::string::npos);
    instance.targetPath.reset();
    // With no target path there is no Info.plist to read, so the result is absent rather than an
    // error.
    EXPECT_EQ(routeWatcherFor(instance), RouteWatcher::absent);
}
