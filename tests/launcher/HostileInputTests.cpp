/*
 * Property tests that build instances from random shell-significant text and run the launcher
 * scripts made from them under LauncherHarness. HostileText draws pieces from a fixed seed, so
 * each run sees the same texts, and runOnce runs a bundle once and returns the start it recorded.
 * Each round checks that arguments, data paths and environment values reach the app unchanged
 * apart from expansion of a leading tilde, and that variables with invalid names are dropped. A
 * canary file whose creation is embedded in command substitutions must never appear. One test
 * covers the launchers from appLauncherScript and webLauncherScript, the other the desktop-entry
 * launcher from linuxLauncherScript.
 */
#include "common/ApplicationId.hpp"
#include "manager/bundle/LauncherScript.hpp"
#include "manager/bundle/LinuxLauncherScript.hpp"
#include "tests/support/LauncherHarness.hpp"
#include "tests/support/SampleInstances.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

using namespace oskel;
using oskel::test::LauncherHarness;
namespace fs = std::filesystem;

namespace {

// Texts made of pieces that mean something to a shell. Whatever an instance
// holds must reach the app as exactly that text, and nothing in it may run.
class HostileText {
public:
    // The canary path sits inside both command-substitution forms, so any place where the shell
    // evaluates a value would create the file.
    HostileText(const fs::path& canary, unsigned seed)
        : m_random(seed)
    {
        const std::string touch = "touch '" + canary.string() + "'";
        // The pieces cover quotes, escapes, newlines, tildes, option-like dashes, variable
        // references, globs, command separators, format directives and non-ASCII text, plus words
        // such as ##FUNCTIONS##, JS, a and B.
        m_pieces = { "'", "\"", "''", "'\\''", "$(" + touch + ")", "`" + touch + "`", "\\", "\\n", "\n", "~", "~/", "-",
            "--x", "-rf", " ", "\t", "$HOME", "${PATH}", "$1", "$@", "*", "?", "[a]", ";", "|", "&", "#", "!", "%s",
            "عربي", "😀", "“”", "##FUNCTIONS##", "JS", "a", "B" };
    }

    // Zero to four pieces; may be empty.
    std::string text(int minimumPieces = 0)
    {
        std::string result;
        // Draws a count between minimumPieces and 4, then that many pieces with repeats allowed,
        // so minimumPieces must not exceed 4.
        int count = std::uniform_int_distribution<int>(minimumPieces, 4)(m_random);
        for (int i = 0; i < count; ++i)
            result += m_pieces[std::uniform_int_distribution<std::size_t>(0, m_pieces.size() - 1)(m_random)];
        return result;
    }

    // A non-empty folder name: no slash, not "." or "..".
    std::string folderName() { return "f" + text(1); }

private:
    // Seeded once in the constructor. Every draw advances it, so the order of calls decides which
    // text each field gets.
    std::mt19937 m_random;
    std::vector<std::string> m_pieces;
};

// Runs a launcher once with "--": the one app start it made, or nothing when
// it ended with status 1 and started nothing (any other outcome fails).
std::optional<oskel::test::AppStart> runOnce(const LauncherHarness& harness, const fs::path& bundle)
{
    // Starts are counted first because the harness keeps its history across runs and each round
    // adds to it.
    const auto startsBefore = harness.appStarts().size();
    const int status = harness.run(bundle, { "--" });
    auto starts = harness.appStarts();
    // Status 1 with no new start is the expected outcome for a missing original; any other status
    // or start count fails the expectations below.
    if (status == 1 && starts.size() == startsBefore)
        return std::nullopt;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(starts.size(), startsBefore + 1);
    return starts.back();
}

// Applies the tilde rule the tests expect of the launchers: only a whole ~ or a leading ~/ becomes
// the home folder, and any other tilde is kept. For example, ~/a with home /h gives /h/a, while a~
// stays a~.
std::string expandedPath(const std::string& text, const fs::path& home)
{
    if (text == "~")
        return home.string();
    if (text.starts_with("~/"))
        return home.string() + text.substr(1);
    return text;
}

} // namespace

// Twenty-four rounds vary the strategy by round parity, the data path form by round % 3 and the
// argument count by round % 4. Every fourth round (round % 4 == 3) points at a missing original
// app.
TEST(LauncherHostileInput, every_value_reaches_the_app_unchanged_and_nothing_else_runs)
{
    LauncherHarness harness;
    const fs::path canary = harness.root() / "ran";
    HostileText hostile(canary, 20261212);
    const Uuid id = *Uuid::fromString("0F0E0D0C-0B0A-4900-8800-000000000001");

    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round gets its own numbered folder, so random names never collide between rounds.
        const fs::path app = harness.applications() / std::to_string(round) / (hostile.folderName() + ".app");
        harness.makeOriginalApp(app, "com.example.Hostile");
        auto instance = test::sampleApp(hostile.text(), id);
        instance.targetBundleID = "com.example.Hostile";
        instance.targetPath = app.string();
        instance.strategy = round % 2 ? SeparationStrategy::none : SeparationStrategy::chromiumUserDataDir;
        instance.language = hostile.text();
        // Two rounds in three use a ~/ path of at least one piece; the third uses an absolute path
        // under the harness with a possibly empty suffix.
        instance.dataPath = round % 3 ? "~/" + hostile.text(1)
                                      : (harness.root() / "data" / std::to_string(round)).string() + hostile.text();
        // When round % 8 == 1 the only argument is a bare ~, which the expectation below requires
        // to be expanded to the home folder.
        for (int i = round % 4; i > 0; --i)
            instance.arguments.push_back(i == 1 && round % 8 == 1 ? "~" : hostile.text());
        // The two BAD keys are not valid variable names, one holding a command substitution and
        // one a newline; the launcher must drop both without running anything.
        instance.environment = { { "VALUE_A", hostile.text() }, { "VALUE_B", "~/" + hostile.text() },
            { "BAD$(" + std::string("touch ") + canary.string() + ")", "x" }, { "BAD\n", "y" } };
        const fs::path bundle = harness.root() / "Out" / (std::to_string(round) + ".app");
        // In these rounds the target identifier names no installed app, so the launcher should
        // show one alert and start nothing.
        const bool missing = round % 4 == 3;
        if (missing)
            instance.targetBundleID = "com.example.Absent";
        harness.makeInstanceBundle(bundle, appLauncherScript(instance, {}));

        // The alert tool's recorded calls also accumulate across rounds, hence the count taken
        // before the run.
        const auto alertsBefore = harness.toolCalls("alert").size();
        auto started = runOnce(harness, bundle);
        ASSERT_EQ(started.has_value(), !missing);
        if (missing) {
            auto alerts = harness.toolCalls("alert");
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            // The alert text must match exactly, including the curly quotes around the instance's
            // random name.
            EXPECT_EQ(alerts.back().fields,
                std::vector<std::string> { "The original app for “" + instance.name
                    + "” could not be found (com.example.Absent). Reinstall it, or edit "
                      "the instance in Oskel." });
            continue;
        }
        const auto& start = *started;

        const std::string data = expandedPath(*instance.dataPath, harness.home());
        std::vector<std::string> expected;
        // The chromium strategy passes the data folder and language as flags, while none passes
        // the language as -AppleLanguages with a parenthesised list of one. Instance arguments
        // follow, then the -- that runOnce passed.
        if (instance.strategy == SeparationStrategy::chromiumUserDataDir) {
            expected = { "--user-data-dir=" + data, "--lang=" + *instance.language };
        } else {
            expected = { "-AppleLanguages", "(" + *instance.language + ")" };
        }
        for (const auto& argument : instance.arguments)
            expected.push_back(expandedPath(argument, harness.home()));
        expected.push_back("--");
        EXPECT_EQ(start.arguments, expected);
        // The launcher creates the data folder before it starts the app.
        EXPECT_TRUE(fs::is_directory(data)) << data;
        EXPECT_EQ(start.program, (app / "Contents/MacOS/App").string());
        EXPECT_EQ(start.environment.at("VALUE_A"), expandedPath(instance.environment["VALUE_A"], harness.home()));
        EXPECT_EQ(start.environment.at("VALUE_B"), expandedPath(instance.environment["VALUE_B"], harness.home()));
        // No variable with an invalid name may reach the app, whatever the launcher does with it.
        for (const auto& [key, value] : start.environment)
            EXPECT_FALSE(key.starts_with("BAD")) << key;
    }

    // The web launcher quotes its runtime's location the same way.
    const fs::path runner = harness.root() / hostile.folderName() / "Oskel Web.app";
    // The runner sits under a random folder name, so its path must be quoted where the web
    // launcher calls it.
    harness.makeOriginalApp(runner, "com.norvane.oskel.web", "Oskel Web");
    Instance web;
    web.id = id;
    web.kind = InstanceKind::web;
    web.name = hostile.text();
    harness.makeInstanceBundle(harness.root() / "Out/Web.app", webLauncherScript(web, runner));
    ASSERT_EQ(harness.run(harness.root() / "Out/Web.app"), 0);
    EXPECT_EQ(harness.appStarts().back().program, (runner / "Contents/MacOS/Oskel Web").string());

    // Checked once at the end because any run above could have created it.
    EXPECT_FALSE(fs::exists(canary)) << "text from an instance was run as a command";
}

// The launcher of a desktop app quotes the same values, and the words of the
// app's own Exec line (text from a file anyone may have written) as well.
TEST(LauncherHostileInput, a_desktop_app_launcher_passes_every_value_unchanged_and_runs_nothing_else)
{
    LauncherHarness harness;
    const fs::path canary = harness.root() / "ran";
    HostileText hostile(canary, 20261213);
    const Uuid id = *Uuid::fromString("0F0E0D0C-0B0A-4900-8800-000000000002");
    const SeparationStrategy strategies[] = { SeparationStrategy::chromiumUserDataDir,
        SeparationStrategy::firefoxProfile, SeparationStrategy::homeOverride, SeparationStrategy::none };

    // Sixteen rounds cycle through the four strategies and alternate direct and identity launch
    // modes. In rounds 4, 9 and 14 (round % 5 == 4) the desktop entry is removed.
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path folder = harness.root() / "apps" / std::to_string(round) / hostile.folderName();
        const fs::path program = folder / ("p" + hostile.folderName());
        // The recording program has a random path, so the launcher must quote the program itself
        // as well as its words.
        harness.makeRecordingProgram(program);
        const fs::path entry = folder / (hostile.folderName() + ".desktop");
        test::writeFile(entry, "[Desktop Entry]\nType=Application\n");
        // The Exec words are the program, then one possibly empty word and one non-empty word; the
        // words after the program reach the app first.
        std::vector<std::string> execWords { program.string(), hostile.text(), hostile.text(1) };

        Instance instance;
        instance.id = id;
        instance.bundleIdentifier = makeBundleIdentifier(id);
        instance.name = hostile.text();
        instance.targetBundleID = hostile.text() + ".desktop";
        instance.targetPath = entry.string();
        instance.strategy = strategies[round % 4];
        instance.launchMode = round % 2 ? LaunchMode::direct : LaunchMode::identity;
        instance.language = hostile.text();
        instance.dataPath = round % 3 ? "~/" + hostile.text(1)
                                      : (harness.root() / "data" / std::to_string(round)).string() + hostile.text();
        instance.homeLinks = { hostile.text(1) };
        for (int i = round % 3; i > 0; --i)
            instance.arguments.push_back(i == 1 && round % 6 == 1 ? "~" : hostile.text());
        instance.environment = { { "VALUE_A", hostile.text() }, { "VALUE_B", "~/" + hostile.text() },
            { "BAD$(" + std::string("touch ") + canary.string() + ")", "x" } };
        const bool missing = round % 5 == 4;
        // Removing the entry makes this round's original missing; this test checks no alert, only
        // that nothing starts.
        if (missing)
            fs::remove(entry);
        const fs::path bundle = harness.root() / "Out" / (std::to_string(round) + ".app");
        harness.makeInstanceBundle(bundle, linuxLauncherScript(instance, execWords, RouteWatcher::absent));

        auto started = runOnce(harness, bundle);
        ASSERT_EQ(started.has_value(), !missing);
        if (missing)
            continue;
        const auto& start = *started;

        const std::string data = expandedPath(*instance.dataPath, harness.home());
        // Values with a tilde are read after HOME became the data folder.
        const fs::path home = instance.strategy == SeparationStrategy::homeOverride ? fs::path(data) : harness.home();
        // Expected order: Exec words, then the strategy flags, then instance arguments and the
        // final --. Chromium adds --user-data-dir, then --class when identity, then --lang.
        // Firefox adds --profile with the data folder, plus --class and --name when identity, and
        // homeOverride and none add no flags.
        std::vector<std::string> expected(execWords.begin() + 1, execWords.end());
        // The class value is derived from the instance's bundle identifier, so it is computed here
        // with the same function.
        const std::string appId = applicationIdForBundleIdentifier(instance.bundleIdentifier);
        const bool identity = instance.launchMode == LaunchMode::identity;
        if (instance.strategy == SeparationStrategy::chromiumUserDataDir) {
            expected.push_back("--user-data-dir=" + data);
            if (identity)
                expected.push_back("--class=" + appId);
            expected.push_back("--lang=" + *instance.language);
        } else if (instance.strategy == SeparationStrategy::firefoxProfile) {
            expected.insert(expected.end(), { "--profile", data });
            if (identity)
                expected.insert(expected.end(), { "--class", appId, "--name", appId });
        }
        for (const auto& argument : instance.arguments)
            expected.push_back(expandedPath(argument, home));
        expected.push_back("--");
        EXPECT_EQ(start.arguments, expected);
        EXPECT_EQ(start.program, program.string());
        // With the none strategy the data folder need not exist.
        EXPECT_TRUE(fs::is_directory(data) || instance.strategy == SeparationStrategy::none) << data;
        EXPECT_EQ(start.environment.at("OSKEL_INSTANCE"), instance.bundleIdentifier);
        // LANGUAGE holds the instance language with each hyphen turned into an underscore; for
        // example pt-BR becomes pt_BR.
        std::string language = *instance.language;
        std::replace(language.begin(), language.end(), '-', '_');
        EXPECT_EQ(start.environment.at("LANGUAGE"), language);
        EXPECT_EQ(start.environment.at("VALUE_A"), expandedPath(instance.environment["VALUE_A"], home));
        EXPECT_EQ(start.environment.at("VALUE_B"), expandedPath(instance.environment["VALUE_B"], home));
        // Only homeOverride replaces HOME, and it becomes the expanded data folder.
        if (instance.strategy == SeparationStrategy::homeOverride) {
            EXPECT_EQ(start.environment.at("HOME"), data);
        }
        for (const auto& [key, value] : start.environment)
            EXPECT_FALSE(key.starts_with("BAD")) << key;
    }
    EXPECT_FALSE(fs::exists(canary)) << "text from an instance or an entry was run as a command";
}
