#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/app/RunOskel.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

namespace {

// The files where the real `oskel` looks for them, so that the program and
// the in-process command line share one library.
struct RunCommands : ::testing::Test {
    TemporaryDirectory folder;
    ScopedEnvironment data { "XDG_DATA_HOME", (folder / "data").string() };
    ScopedEnvironment config { "XDG_CONFIG_HOME", (folder / "config").string() };
    ScopedEnvironment noBus { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string() };
    FakeBundleWriter builder;
    platform::FileUserDefaults defaults { folder / "config" / "oskel" / "com.norvane.oskel.plist" };
    CommandLineServices services { folder / "data" / "Oskel" / "Library.json", builder, defaults,
        [](const fs::path&) {},
        [](const fs::path& path) {
            return AppDraftSource { path.stem().string(), "com.example.app", path.string(), AppFamily::native };
        } };

    void SetUp() override
    {
        fs::create_directories(folder / "data" / "Oskel");
        fs::create_directories(folder / "Out");
        ASSERT_EQ(run({ "folder", (folder / "Out").string() }).status, 0);
    }

    Output run(const std::vector<std::string>& arguments) { return runOskel(arguments, &services); }

    // An app instance of a target whose program runs until it is told to
    // stop; the instance's launcher records its PID and becomes the target,
    // as generated launchers do in direct mode.
    fs::path makeInstance(const std::string& name)
    {
        // The bundle is complete before the library names it, as the
        // builder leaves it.
        fs::path target = folder / "Apps" / (name + " Target.app");
        writeFile(target / "Contents" / "MacOS" / "main", "while :; do sleep 1; done\n");
        fs::path bundle = folder / "Out" / (name + ".app");
        writeFile(bundle / "Contents" / "MacOS" / "run",
            "#!/bin/sh\necho \"$$\" > '" + (bundle / "Contents" / "Resources" / "OskelPID").string()
                + "'\nexec /bin/sh '" + (target / "Contents" / "MacOS" / "main").string() + "'\n");
        fs::permissions(bundle / "Contents" / "MacOS" / "run", fs::perms::owner_all);
        fs::create_directories(bundle / "Contents" / "Resources");
        EXPECT_EQ(run({ "new-app", target.string(), "--name", name }).status, 0);
        EXPECT_EQ(run({ "edit", name, "--launch-mode", "direct" }).status, 0);
        // The builder's Info.plist names no executable; this one runs "run".
        auto info = readPropertyListFile(bundle / "Contents" / "Info.plist");
        PlistDictionary dictionary = info && info->dictionary() ? *info->dictionary() : PlistDictionary {};
        dictionary["CFBundleExecutable"] = "run";
        writePropertyListFile(PlistValue(dictionary), bundle / "Contents" / "Info.plist", PlistFormat::xml);
        bundles.push_back(bundle);
        return bundle;
    }

    // Launched copies run in sessions of their own: end them whatever the
    // test's outcome.
    void TearDown() override
    {
        for (const auto& bundle : bundles)
            if (auto content = readWholeFile(bundle / "Contents" / "Resources" / "OskelPID"))
                ::kill(std::stoi(*content), SIGKILL);
    }

    std::vector<fs::path> bundles;

    pid_t recordedPID(const fs::path& bundle)
    {
        return std::stoi(readFile(bundle / "Contents" / "Resources" / "OskelPID"));
    }
};

} // namespace

TEST_F(RunCommands, launch_list_and_quit_instances)
{
    auto bundle = makeInstance("Work");
    makeInstance("Idle");
    ASSERT_EQ(run({ "launch", "Work" }).status, 0);
    for (int attempt = 0; attempt < 500 && !fs::exists(bundle / "Contents" / "Resources" / "OskelPID"); ++attempt)
        ::usleep(10000);
    pid_t pid = recordedPID(bundle);

    auto listed = run({ "running", "--json" });
    ASSERT_EQ(listed.status, 0);
    auto json = nlohmann::json::parse(listed.out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["name"], "Work");
    EXPECT_EQ(json[0]["pids"], nlohmann::json::array({ pid }));
    EXPECT_TRUE(run({ "running" }).out.starts_with("Work\t" + std::to_string(pid) + "\t"));

    // Through the link helper, which finds the target's path in the copy's
    // command line.
    ASSERT_EQ(run({ "quit", "Work", "Idle" }).status, 0);
    EXPECT_TRUE(endsSoon(pid));
    EXPECT_EQ(run({ "running" }).out, "");

    auto unknown = run({ "launch", "Work", "Nobody" });
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "There is no instance \u201CNobody\u201D.\n");
    EXPECT_EQ(run({ "quit" }).status, 2);
    fs::remove_all(bundle);
    auto gone = run({ "launch", "Work" });
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "The instance \u201CWork\u201D was moved or deleted. Edit it and save to recreate it.\n");
}

TEST_F(RunCommands, watch_prints_each_start_and_stop)
{
    auto bundle = makeInstance("Watched");
    // The real program, so that it can be interrupted like a user would.
    // A watch that never prints what it should ends after a while instead of
    // holding the test forever; --foreground, so that an interrupt reaches it
    // once, as from a terminal.
    std::string command = "echo $$; exec timeout --foreground 30 '" OSKEL_BINARY_DIR "/bin/oskel' watch";
    FILE* watch = ::popen(command.c_str(), "r");
    ASSERT_TRUE(watch);
    char line[256];
    ASSERT_TRUE(std::fgets(line, sizeof line, watch));
    pid_t watcher = std::stoi(line);
    // Whether it starts following before or after the launch, the first
    // line it prints names the running instance.
    ASSERT_EQ(run({ "launch", "Watched" }).status, 0);
    ASSERT_TRUE(std::fgets(line, sizeof line, watch));
    EXPECT_STREQ(line, "running\tWatched\n");
    ::kill(recordedPID(bundle), SIGTERM);
    ASSERT_TRUE(std::fgets(line, sizeof line, watch));
    EXPECT_STREQ(line, "stopped\tWatched\n");

    // An instance made by another program while it watches.
    auto later = makeInstance("Made Later");
    ASSERT_EQ(run({ "launch", "Made Later" }).status, 0);
    ASSERT_TRUE(std::fgets(line, sizeof line, watch));
    EXPECT_STREQ(line, "running\tMade Later\n");

    // The same events as JSON, one object per line.
    FILE* jsonWatch = ::popen((command + " --json").c_str(), "r");
    ASSERT_TRUE(jsonWatch);
    ASSERT_TRUE(std::fgets(line, sizeof line, jsonWatch));
    pid_t jsonWatcher = std::stoi(line);
    ASSERT_TRUE(std::fgets(line, sizeof line, jsonWatch));
    auto event = nlohmann::json::parse(line);
    EXPECT_EQ(event, (nlohmann::json { { "id", event["id"] }, { "name", "Made Later" }, { "running", true } }));
    ::kill(recordedPID(later), SIGTERM);
    ASSERT_TRUE(std::fgets(line, sizeof line, jsonWatch));
    EXPECT_EQ(nlohmann::json::parse(line)["running"], false);
    ASSERT_TRUE(std::fgets(line, sizeof line, watch));
    EXPECT_STREQ(line, "stopped\tMade Later\n");

    ::kill(jsonWatcher, SIGINT);
    EXPECT_EQ(::pclose(jsonWatch), 0);
    ::kill(watcher, SIGINT);
    EXPECT_EQ(::pclose(watch), 0);
}
