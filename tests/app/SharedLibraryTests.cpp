// The real `oskel` program, several at once and killed half-way: the library
// keeps every change, and what a killed process left is repaired by the next.
#include "common/AtomicFile.hpp"
#include "common/InstanceConfig.hpp"
#include "manager/catalogue/Library.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Declared here so that posix_spawn can pass the test's own environment, including the
// ScopedEnvironment values, to each child.
extern char** environ;

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary HOME and XDG folders, which spawned programs inherit, so
// `library` is the file the real program uses. SetUp chooses the Out folder before any test body
// runs.
struct SharedLibrary : ::testing::Test {
    test::TemporaryDirectory folder;
    test::ScopedEnvironment home { "HOME", folder.path().string() };
    test::ScopedEnvironment data { "XDG_DATA_HOME", (folder / "data").string() };
    test::ScopedEnvironment config { "XDG_CONFIG_HOME", (folder / "config").string() };
    fs::path out = folder / "Out";
    fs::path library = folder / "data" / "Oskel" / "Library.json";

    void SetUp() override
    {
        fs::create_directories(out);
        ASSERT_EQ(run({ "folder", out.string() }), 0);
    }

    // Starts the real program with stdout and stderr sent to /dev/null and returns its PID, or -1
    // when spawning fails. argv points into `arguments` and `program`, which outlive the call.
    static pid_t start(const std::vector<std::string>& arguments)
    {
        static const std::string program = std::string(OSKEL_BINARY_DIR) + "/bin/oskel";
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? pid : -1;
    }

    // Retries waitpid when a signal interrupts it. A normal exit maps to its exit code and a death
    // by signal to 128 plus the signal number, so SIGKILL gives 137.
    static int finish(pid_t pid)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static int run(const std::vector<std::string>& arguments) { return finish(start(arguments)); }

    Library readLibrary()
    {
        // A missing library file reads as a library with no instances and no workspaces.
        return decodeLibrary(readWholeFile(library).value_or("{\"instances\":[],\"workspaces\":[]}"));
    }

    // Everything Oskel made has its record and every record its bundle:
    // nothing lost, nothing left over.
    void expectConsistent(const std::string& context)
    {
        SCOPED_TRACE(context);
        // Checks in four directions: every record has a bundle whose config holds its id, every
        // bundle in Out is owned by a record, every desktop entry's file stem is a record's bundle
        // identifier, and every shared web folder is named by a record's UUID. A leftover .journal
        // file beside the library also fails the check.
        Library current;
        ASSERT_NO_THROW(current = readLibrary()) << "the library parses";
        std::set<Uuid> ids;
        std::set<std::string> identifiers;
        for (const auto& instance : current.instances) {
            ids.insert(instance.id);
            identifiers.insert(instance.bundleIdentifier);
            ASSERT_TRUE(instance.bundlePath) << instance.name;
            auto stored = readConfig(*instance.bundlePath);
            EXPECT_TRUE(stored && stored->id == instance.id) << "record without its bundle: " << *instance.bundlePath;
        }
        for (const auto& entry : fs::directory_iterator(out)) {
            auto stored = readConfig(entry.path());
            EXPECT_TRUE(stored && ids.count(stored->id)) << "bundle no record owns: " << entry.path();
        }
        if (fs::exists(folder / "data" / "applications")) {
            for (const auto& entry : fs::directory_iterator(folder / "data" / "applications"))
                EXPECT_TRUE(identifiers.count(entry.path().stem().string()))
                    << "menu entry without record: " << entry.path();
        }
        auto webFolders = folder / "data" / "oskel-group" / "Q7T4MZK2RX.com.norvane.oskel" / "WebInstances";
        if (fs::exists(webFolders)) {
            for (const auto& entry : fs::directory_iterator(webFolders))
                EXPECT_TRUE(ids.count(*Uuid::fromString(entry.path().filename().string())))
                    << "shared folder without record";
        }
        EXPECT_FALSE(fs::exists(library.string() + ".journal"));
    }
};

} // namespace

TEST_F(SharedLibrary, eight_processes_adding_at_once_keep_every_workspace_and_instance)
{
    // Eight processes each add one web instance and then 25 workspaces, so a library that kept
    // every change holds 8 instances and 200 workspaces; one lost update shows as a smaller count.
    constexpr int processes = 8, addsEach = 25;
    std::vector<std::thread> drivers;
    // Atomic because every driver thread adds its failures concurrently.
    std::atomic<int> failures = 0;
    for (int p = 0; p < processes; ++p)
        drivers.emplace_back([&, p] {
            failures += run({ "new-web", "site" + std::to_string(p) + ".example.com" }) != 0;
            for (int i = 0; i < addsEach; ++i)
                failures += run({ "workspace", "add", "W" + std::to_string(p) + "-" + std::to_string(i) }) != 0;
        });
    for (auto& driver : drivers)
        driver.join();
    EXPECT_EQ(failures, 0);
    auto current = readLibrary();
    EXPECT_EQ(current.workspaces.size(), std::size_t(processes * addsEach));
    EXPECT_EQ(current.instances.size(), std::size_t(processes));
    expectConsistent("after the concurrent run");
}

// Kills `oskel` at random moments of create, edit, rebuild and delete. The
// default run makes a few trials; the `long` label runs hundreds
// (OSKEL_CRASH_TRIALS).
TEST_F(SharedLibrary, a_process_killed_at_any_moment_leaves_nothing_the_next_start_does_not_repair)
{
    // OSKEL_CRASH_TRIALS overrides the default of 8. atoi gives 0 for text that is not a number,
    // and 0 runs no trials.
    int trials = 8;
    if (const char* configured = std::getenv("OSKEL_CRASH_TRIALS"))
        trials = std::atoi(configured);
    // The seed goes into every failure message, so the sequence of victims and delays behind a
    // failure is known.
    auto seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // How long each operation takes when left alone, so that kills land
    // anywhere inside it.
    std::map<std::string, std::chrono::microseconds> duration;
    // Runs one command without killing it and records its wall time under its kind; each kind is
    // timed once, before the trials.
    auto timed = [&](const std::string& kind, const std::vector<std::string>& arguments) {
        auto begin = std::chrono::steady_clock::now();
        int status = run(arguments);
        duration[kind]
            = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        return status;
    };
    // These runs also show that create, edit, rebuild and delete succeed. The delete removes the
    // instance just renamed to "A", leaving the library empty.
    ASSERT_EQ(timed("create", { "new-web", "a.example.com" }), 0);
    ASSERT_EQ(timed("edit", { "edit", "a.example.com", "--name", "A" }), 0);
    ASSERT_EQ(timed("rebuild", { "rebuild" }), 0);
    ASSERT_EQ(timed("delete", { "delete", "A" }), 0);

    for (int trial = 0; trial < trials; ++trial) {
        auto current = readLibrary();
        // Keeps at least two instances, so edit and delete always have a victim, and a delete
        // leaves at least one instance behind.
        if (current.instances.size() < 2) {
            ASSERT_EQ(run({ "new-web", "s" + std::to_string(trial) + ".example.com" }), 0);
            current = readLibrary();
        }
        const auto& victim = current.instances[random() % current.instances.size()];
        // Kinds cycle with the trial number: trial 5 is an edit (5 % 4 = 1), and trial 6 is a
        // rebuild.
        std::string kind = std::vector<std::string> { "create", "edit", "rebuild", "delete" }[trial % 4];
        std::vector<std::string> arguments;
        if (kind == "create")
            arguments = { "new-web", "t" + std::to_string(trial) + ".example.com" };
        else if (kind == "edit")
            arguments = { "edit", victim.id.uuidString(), "--name", "Edited " + std::to_string(trial) };
        else if (kind == "rebuild")
            arguments = { "rebuild" };
        else
            arguments = { "delete", victim.id.uuidString() };

        // Delays reach 25% past the measured time, so a measured 8000 microseconds gives a range
        // of 0 to 10000, and some kills land after the command has already finished. The floor of
        // 1 keeps the range valid when a time rounds to 0.
        auto span = duration[kind].count() * 5 / 4;
        std::uniform_int_distribution<long> delay(0, std::max<long>(span, 1));
        pid_t child = start(arguments);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        // Reaps the killed child, so it leaves no zombie and the next start does not run alongside
        // it.
        finish(child);

        // The next start repairs; a changing command then also sweeps the
        // temporary files of the killed save.
        std::string context = "trial " + std::to_string(trial) + ": " + kind;
        // `list` is the first start after the kill and must succeed; consistency is checked only
        // after it has run.
        EXPECT_EQ(run({ "list", "--json" }), 0) << context;
        expectConsistent(context);
        // A changing command must succeed, and afterwards no ".Library.json." temporary file may
        // remain in the library's folder.
        EXPECT_EQ(run({ "workspace", "add", "After " + std::to_string(trial) }), 0) << context;
        for (const auto& entry : fs::directory_iterator(library.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".Library.json."))
                << context << ": " << entry.path();
        // Stops at the first failing trial, since later trials would build on a broken library.
        if (HasFailure())
            break;
    }
}
