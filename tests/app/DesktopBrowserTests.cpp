// Two copies each of the real Chromium and Firefox of this system, made and
// run through `oskel` under a private X server and session bus.
#include "common/ApplicationId.hpp"
#include "common/AtomicFile.hpp"
#include "tests/app/RunOskel.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LauncherHarness.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

namespace {

struct Browser {
    const char* entry; // the desktop entry Debian's package installs
    const char* arguments; // test-only: Chromium refuses its sandbox to root
    const char* profileFile; // written into the profile as soon as it is in use
};

// Named in test output by its desktop entry.
void PrintTo(const Browser& browser, std::ostream* out) { *out << browser.entry; }

class DesktopBrowsers : public ::testing::TestWithParam<Browser> {
protected:
    TemporaryDirectory folder;
    ScopedEnvironment home { "HOME", (folder / "home").string() };
    ScopedEnvironment data { "XDG_DATA_HOME", (folder / "home/.local/share").string() };
    ScopedEnvironment config { "XDG_CONFIG_HOME", (folder / "home/.config").string() };
    ScopedEnvironment cache { "XDG_CACHE_HOME", (folder / "home/.cache").string() };
    ScopedEnvironment dataDirs { "XDG_DATA_DIRS", "/usr/share" };
    XvfbDisplay display;
    PrivateSessionBus bus;
    std::vector<pid_t> copies;

    void TearDown() override
    {
        for (pid_t pid : copies)
            ::kill(pid, SIGKILL);
    }

    struct Copy {
        std::string name;
        pid_t pid = 0;
        fs::path data;
        std::string applicationId;
    };

    std::vector<Copy> runningCopies()
    {
        auto running = runOskel({ "running", "--json" });
        auto listed = runOskel({ "list", "--json" });
        // Read with at(): a missing field fails the test instead of reading
        // past the end.
        std::map<std::string, nlohmann::json> instances;
        for (const auto& instance : nlohmann::json::parse(listed.out))
            instances[instance.at("name").get<std::string>()] = instance;
        std::vector<Copy> result;
        for (const auto& entry : nlohmann::json::parse(running.out)) {
            const auto& instance = instances.at(entry.at("name").get<std::string>());
            const auto& pids = entry.at("pids");
            std::string dataPath = instance.at("dataPath");
            result.push_back({ entry.at("name"), pids.empty() ? 0 : pids.at(0).get<pid_t>(),
                folder / "home" / fs::path(dataPath.substr(2)),
                applicationIdForBundleIdentifier(instance.at("bundleIdentifier").get<std::string>()) });
        }
        return result;
    }

    static std::string windowTree()
    {
        std::string text;
        if (FILE* pipe = ::popen("xwininfo -root -tree 2>/dev/null", "r")) {
            char buffer[4096];
            while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
                text.append(buffer, count);
            ::pclose(pipe);
        }
        return text;
    }
};

} // namespace

TEST_P(DesktopBrowsers, two_copies_run_side_by_side_each_on_its_own_profile_and_quit_alone)
{
    const Browser browser = GetParam();
    if (!fs::exists(browser.entry))
        GTEST_SKIP() << browser.entry << " is not installed (scripts/setup.sh installs it)";
    fs::create_directories(folder / "Out");
    ASSERT_EQ(runOskel({ "folder", (folder / "Out").string() }).status, 0);
    for (const char* name : { "Copy A", "Copy B" }) {
        ASSERT_EQ(runOskel({ "new-app", browser.entry, "--name", name }).status, 0);
        if (::geteuid() == 0 && *browser.arguments) {
            ASSERT_EQ(runOskel({ "edit", name, "--arguments-text", browser.arguments }).status, 0);
        }
    }

    // The running state as `oskel watch` follows it: it sleeps until an event.
    std::string command = "echo $$; exec timeout --foreground 60 '" OSKEL_BINARY_DIR "/bin/oskel' watch";
    FILE* watch = ::popen(command.c_str(), "r");
    ASSERT_TRUE(watch);
    char firstLine[64];
    ASSERT_TRUE(std::fgets(firstLine, sizeof firstLine, watch));
    const pid_t watcher = std::stoi(firstLine);
    auto nextEvents = [&](int count) {
        std::set<std::string> events;
        char line[256];
        for (int i = 0; i < count && std::fgets(line, sizeof line, watch); ++i)
            events.insert(line);
        return events;
    };
    // Reads events until the wanted one; false when the watch ends first.
    auto eventArrives = [&](const std::string& wanted) {
        char line[256];
        while (std::fgets(line, sizeof line, watch))
            if (line == wanted)
                return true;
        return false;
    };

    ASSERT_EQ(runOskel({ "launch", "Copy A", "Copy B" }).status, 0);
    EXPECT_EQ(nextEvents(2), (std::set<std::string> { "running\tCopy A\n", "running\tCopy B\n" }));
    // The listing reads the processes once more; a copy between its
    // launcher and its program may be missing from that reading for a moment.
    std::vector<Copy> running;
    ASSERT_TRUE(LauncherHarness::waitUntil([&] {
        running = runningCopies();
        return running.size() == 2 && running[0].pid > 0 && running[1].pid > 0;
    }));
    for (const auto& copy : running) {
        ASSERT_GT(copy.pid, 0) << copy.name;
        copies.push_back(copy.pid);
    }
    EXPECT_NE(running[0].pid, running[1].pid);

    // Each copy writes its profile into its own data folder and nowhere
    // else, and shows windows of its own class.
    for (const auto& copy : running) {
        EXPECT_TRUE(LauncherHarness::waitUntil([&] { return fs::exists(copy.data / browser.profileFile); }))
            << copy.name;
    }
    std::set<fs::path> profiles;
    for (const auto& item : fs::recursive_directory_iterator(folder.path()))
        if (item.path().filename() == browser.profileFile)
            profiles.insert(item.path());
    EXPECT_EQ(profiles,
        (std::set<fs::path> { running[0].data / browser.profileFile, running[1].data / browser.profileFile }));
    EXPECT_TRUE(LauncherHarness::waitUntil([&] {
        auto tree = windowTree();
        return tree.find("\"" + running[0].applicationId + "\")") != std::string::npos
            && tree.find("\"" + running[1].applicationId + "\")") != std::string::npos;
    }));

    // Clicking the icon again hands over to the running copy: no new copy.
    ASSERT_EQ(runOskel({ "launch", "Copy A" }).status, 0);
    ::sleep(1);
    EXPECT_EQ(runningCopies().size(), 2u);
    EXPECT_EQ(::kill(running[0].pid, 0), 0);

    // Quit ends exactly that copy.
    const Copy& quitFirst = running[0].name == "Copy A" ? running[0] : running[1];
    const Copy& other = running[0].name == "Copy A" ? running[1] : running[0];
    ASSERT_EQ(runOskel({ "quit", "Copy A" }).status, 0);
    EXPECT_TRUE(eventArrives("stopped\tCopy A\n"));
    EXPECT_TRUE(endsSoon(quitFirst.pid));
    EXPECT_EQ(::kill(other.pid, 0), 0) << "the other copy still runs";
    ASSERT_EQ(runOskel({ "quit", "Copy B" }).status, 0);
    EXPECT_TRUE(eventArrives("stopped\tCopy B\n"));
    EXPECT_TRUE(endsSoon(other.pid));

    ::kill(watcher, SIGINT);
    EXPECT_EQ(::pclose(watch), 0);
}

INSTANTIATE_TEST_SUITE_P(Real, DesktopBrowsers,
    ::testing::Values(Browser { "/usr/share/applications/chromium.desktop", "--no-sandbox", "Local State" },
        Browser { "/usr/share/applications/firefox-esr.desktop", "", "compatibility.ini" }),
    [](const auto& info) { return std::string(info.param.profileFile[0] == 'L' ? "chromium" : "firefox"); });
