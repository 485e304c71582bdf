#include "manager/bundle/LauncherScript.hpp"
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
    HostileText(const fs::path& canary, unsigned seed)
        : m_random(seed)
    {
        const std::string touch = "touch '" + canary.string() + "'";
        m_pieces = { "'", "\"", "''", "'\\''", "$(" + touch + ")", "`" + touch + "`", "\\", "\\n", "\n", "~", "~/", "-",
            "--x", "-rf", " ", "\t", "$HOME", "${PATH}", "$1", "$@", "*", "?", "[a]", ";", "|", "&", "#", "!", "%s",
            "عربي", "😀", "“”", "##FUNCTIONS##", "JS", "a", "B" };
    }

    // Zero to four pieces; may be empty.
    std::string text(int minimumPieces = 0)
    {
        std::string result;
        int count = std::uniform_int_distribution<int>(minimumPieces, 4)(m_random);
        for (int i = 0; i < count; ++i)
            result += m_pieces[std::uniform_int_distribution<std::size_t>(0, m_pieces.size() - 1)(m_random)];
        return result;
    }

    // A non-empty folder name: no slash, not "." or "..".
    std::string folderName() { return "f" + text(1); }

private:
    std::mt19937 m_random;
    std::vector<std::string> m_pieces;
};

std::string expandedPath(const std::string& text, const fs::path& home)
{
    if (text == "~")
        return home.string();
    if (text.starts_with("~/"))
        return home.string() + text.substr(1);
    return text;
}

} // namespace

TEST(LauncherHostileInput, every_value_reaches_the_app_unchanged_and_nothing_else_runs)
{
    LauncherHarness harness;
    const fs::path canary = harness.root() / "ran";
    HostileText hostile(canary, 20261212);
    const Uuid id = *Uuid::fromString("0F0E0D0C-0B0A-4900-8800-000000000001");

    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path app = harness.applications() / std::to_string(round) / (hostile.folderName() + ".app");
        harness.makeOriginalApp(app, "com.example.Hostile");
        auto instance = test::sampleApp(hostile.text(), id);
        instance.targetBundleID = "com.example.Hostile";
        instance.targetPath = app.string();
        instance.strategy = round % 2 ? SeparationStrategy::none : SeparationStrategy::chromiumUserDataDir;
        instance.language = hostile.text();
        instance.dataPath = round % 3 ? "~/" + hostile.text(1)
                                      : (harness.root() / "data" / std::to_string(round)).string() + hostile.text();
        for (int i = round % 4; i > 0; --i)
            instance.arguments.push_back(i == 1 && round % 8 == 1 ? "~" : hostile.text());
        instance.environment = { { "VALUE_A", hostile.text() }, { "VALUE_B", "~/" + hostile.text() },
            { "BAD$(" + std::string("touch ") + canary.string() + ")", "x" }, { "BAD\n", "y" } };
        const fs::path bundle = harness.root() / "Out" / (std::to_string(round) + ".app");
        const bool missing = round % 4 == 3;
        if (missing)
            instance.targetBundleID = "com.example.Absent";
        harness.makeInstanceBundle(bundle, appLauncherScript(instance, {}));

        const auto startsBefore = harness.appStarts().size();
        const auto alertsBefore = harness.toolCalls("alert").size();
        const int status = harness.run(bundle, { "--" });
        if (missing) {
            EXPECT_EQ(status, 1);
            auto alerts = harness.toolCalls("alert");
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            EXPECT_EQ(alerts.back().fields,
                std::vector<std::string> { "The original app for “" + instance.name
                    + "” could not be found (com.example.Absent). Reinstall it, or edit "
                      "the instance in Oskel." });
            EXPECT_EQ(harness.appStarts().size(), startsBefore);
            continue;
        }
        ASSERT_EQ(status, 0);
        auto starts = harness.appStarts();
        ASSERT_EQ(starts.size(), startsBefore + 1);
        const auto& start = starts.back();

        const std::string data = expandedPath(*instance.dataPath, harness.home());
        std::vector<std::string> expected;
        if (instance.strategy == SeparationStrategy::chromiumUserDataDir) {
            expected = { "--user-data-dir=" + data, "--lang=" + *instance.language };
        } else {
            expected = { "-AppleLanguages", "(" + *instance.language + ")" };
        }
        for (const auto& argument : instance.arguments)
            expected.push_back(expandedPath(argument, harness.home()));
        expected.push_back("--");
        EXPECT_EQ(start.arguments, expected);
        EXPECT_TRUE(fs::is_directory(data)) << data;
        EXPECT_EQ(start.program, (app / "Contents/MacOS/App").string());
        EXPECT_EQ(start.environment.at("VALUE_A"), expandedPath(instance.environment["VALUE_A"], harness.home()));
        EXPECT_EQ(start.environment.at("VALUE_B"), expandedPath(instance.environment["VALUE_B"], harness.home()));
        for (const auto& [key, value] : start.environment)
            EXPECT_FALSE(key.starts_with("BAD")) << key;
    }

    // The web launcher quotes its runtime's location the same way.
    const fs::path runner = harness.root() / hostile.folderName() / "Oskel Web.app";
    harness.makeOriginalApp(runner, "com.norvane.oskel.web", "Oskel Web");
    Instance web;
    web.id = id;
    web.kind = InstanceKind::web;
    web.name = hostile.text();
    harness.makeInstanceBundle(harness.root() / "Out/Web.app", webLauncherScript(web, runner));
    ASSERT_EQ(harness.run(harness.root() / "Out/Web.app"), 0);
    EXPECT_EQ(harness.appStarts().back().program, (runner / "Contents/MacOS/Oskel Web").string());

    EXPECT_FALSE(fs::exists(canary)) << "text from an instance was run as a command";
}
