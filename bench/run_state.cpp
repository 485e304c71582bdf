// The running-state refresh on a large catalogue, and how soon a launcher's
// PID file write shows as a running instance.
#include "common/AtomicFile.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/catalogue/PidFile.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "platform/linux/GLibMainThreadExecutor.hpp"
#include "platform/linux/InotifyFolderWatcher.hpp"
#include "platform/linux/PidfdExitWatcher.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"
#include "tests/support/SampleInstances.hpp"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// A bundle writer that writes nothing. build hands back the output folder unchanged and
// removeInstanceTraces does nothing, so store work that would build leaves no bundles on disk.
class NoBuilder : public BundleWriter {
public:
    fs::path build(const Instance&, const fs::path& folder) override { return folder; }
    void removeInstanceTraces(const Instance&) override { }
};

// A system with a fixed list of processes.
class FixedApplications final : public platform::RunningApplications {
public:
    // snapshot returns a copy of the list on every call. lookup scans the list in order, so with
    // 500 entries a missing PID costs 500 comparisons.
    std::vector<platform::RunningApplication> snapshot() const override { return list; }
    std::optional<platform::RunningApplication> lookup(std::int32_t pid) const override
    {
        for (const auto& application : list)
            if (application.processIdentifier == pid)
                return application;
        return std::nullopt;
    }
    std::vector<platform::RunningApplication> list;
};

// Processes that never end: only the refresh itself is measured.
class NoExits final : public platform::ProcessExitWatcher {
public:
    // Every watch gets an empty subscription and the callback is never called, so no instance ever
    // drops out of the running state.
    std::optional<platform::SignalSubscription> watchExit(std::int32_t, std::function<void()>) override
    {
        return platform::SignalSubscription {};
    }
};

// 1,000 instances with bundles in a temporary folder; the first 100 have PID
// files naming process 100000 + i.
struct Catalogue {
    // The library file has to be saved before the store is made, because the store is given only
    // its path.
    Catalogue()
    {
        std::string pattern = (fs::temp_directory_path() / "oskel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        Library library;
        for (int i = 0; i < 1000; ++i) {
            auto instance = test::sampleApp("Instance " + std::to_string(i));
            instance.stubVersion = 9;
            fs::path bundle = folder / "out" / (instance.name + ".app");
            fs::create_directories(pidFileFolder(bundle));
            // Only instances 0 to 99 get a PID file: instance 0 names 100000 and instance 99 names
            // 100099.
            if (i < 100)
                writeFileAtomically(pidFileFolder(bundle) / pidFileName, std::to_string(100000 + i) + "\n");
            instance.bundlePath = bundle.string();
            library.instances.push_back(instance);
        }
        LibraryFile(folder / "Library.json").save(library);
        store = std::make_unique<InstanceStore>(
            InstanceStore::Services { folder / "Library.json", builder, defaults, [](const fs::path&) {}, executor });
    }
    // The store is reset explicitly so that it is gone before remove_all deletes the folder that
    // holds its library file.
    ~Catalogue()
    {
        store.reset();
        fs::remove_all(folder);
    }

    fs::path folder;
    NoBuilder builder;
    platform::GLibMainThreadExecutor executor;
    // This defaults file sits directly in the system temporary folder, outside the scratch folder,
    // so the destructor does not remove it.
    platform::FileUserDefaults defaults { fs::temp_directory_path() / "oskel-bench-defaults.plist" };
    std::unique_ptr<InstanceStore> store;
    platform::SpawnApplicationOpener opener;
    platform::InotifyFolderWatcher folders;
};

} // namespace

// 500 processes: 100 named by PID files, 50 identity-mode copies running
// under their instance's bundle identifier, 350 unrelated programs.
static void refreshThousandInstancesFiveHundredProcesses(benchmark::State& state)
{
    Catalogue catalogue;
    FixedApplications applications;
    // This is a reference into the store's list. Entries 100 to 149 give the identity-mode
    // processes their bundle identifiers.
    const auto& instances = catalogue.store->instances.get();
    for (int i = 0; i < 500; ++i) {
        platform::RunningApplication application;
        application.processIdentifier = 100000 + i;
        // Processes 0 to 99 have no bundle identifier and can only match through the PID files
        // 100000 to 100099. Processes 100 to 149 carry an instance's identifier, and the rest
        // carry identifiers that match no instance.
        if (i >= 100 && i < 150)
            application.bundleIdentifier = instances[static_cast<std::size_t>(i)].bundleIdentifier;
        else if (i >= 150)
            application.bundleIdentifier = "org.example.app" + std::to_string(i);
        application.bundlePath = "/usr/bin/program" + std::to_string(i);
        applications.list.push_back(application);
    }
    NoExits exits;
    // The services are connected before the timed loop, so each iteration measures only
    // refreshRunning.
    catalogue.store->trackRunning(RunServices { applications, catalogue.opener, exits, catalogue.folders });
    for (auto _ : state)
        catalogue.store->refreshRunning();
    // This counter records how many instances the last refresh found running.
    state.counters["running"] = static_cast<double>(catalogue.store->runningIDs.get().size());
}
BENCHMARK(refreshThousandInstancesFiveHundredProcesses)->Unit(benchmark::kMillisecond);

// The same catalogue against this machine's real /proc.
static void refreshThousandInstancesOnThisMachine(benchmark::State& state)
{
    Catalogue catalogue;
    platform::ProcRunningApplications applications;
    platform::PidfdExitWatcher exits;
    catalogue.store->trackRunning(RunServices { applications, catalogue.opener, exits, catalogue.folders });
    for (auto _ : state)
        catalogue.store->refreshRunning();
    // The counter comes from a fresh snapshot taken after the loop, so it shows the process count
    // at the end of the run.
    state.counters["processes"] = static_cast<double>(applications.snapshot().size());
}
BENCHMARK(refreshThousandInstancesOnThisMachine)->Unit(benchmark::kMillisecond);

// The same with this machine's /proc holding at least 500 processes: idle
// programs are started to make up the number.
static void refreshThousandInstancesFiveHundredRealProcesses(benchmark::State& state)
{
    Catalogue catalogue;
    platform::ProcRunningApplications applications;
    std::vector<pid_t> started;
    // Counting starts at the current process count and goes up by one per fork. With 320
    // processes, for example, it starts 180 sleep programs. If execl returns, the child leaves
    // through _exit so it does not run the parent's exit handlers.
    for (auto count = applications.snapshot().size(); count < 500; ++count) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        started.push_back(pid);
    }
    platform::PidfdExitWatcher exits;
    catalogue.store->trackRunning(RunServices { applications, catalogue.opener, exits, catalogue.folders });
    for (auto _ : state)
        catalogue.store->refreshRunning();
    state.counters["processes"] = static_cast<double>(applications.snapshot().size());
    // Each started child is killed and then reaped with waitpid, so none is left behind as a
    // zombie.
    for (auto pid : started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(refreshThousandInstancesFiveHundredRealProcesses)->Unit(benchmark::kMillisecond);

// From the write of a PID file (as "echo $$ > OskelPID" does it) until
// runningIDs holds the instance, with the main loop asleep in between.
static void pidFileWriteToRunning(benchmark::State& state)
{
    Catalogue catalogue;
    platform::ProcRunningApplications applications;
    platform::PidfdExitWatcher exits;
    catalogue.store->trackRunning(RunServices { applications, catalogue.opener, exits, catalogue.folders });
    // This takes the last instance, number 999, which has no PID file from setup, so it starts out
    // not running.
    const Instance instance = catalogue.store->instances.get().back();
    fs::path pidFile = pidFileFolder(*instance.bundlePath) / pidFileName;
    // The file names this benchmark's own PID, so it always refers to a live process.
    std::string content = std::to_string(::getpid()) + "\n";
    for (auto _ : state) {
        // O_TRUNC together with O_CREAT matches how a shell "> file" redirect opens the file.
        int descriptor = ::open(pidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(descriptor, content.data(), content.size()));
        ::close(descriptor);
        // With may_block set to TRUE, each iteration sleeps until a source is ready. The timed
        // span therefore includes the wait for the folder watcher's event.
        while (!catalogue.store->isRunning(instance.id))
            g_main_context_iteration(nullptr, TRUE);

        // Cleanup is untimed. The PID file is removed and the loop runs until the instance stops
        // showing as running, so every timed pass starts from the same state.
        state.PauseTiming();
        ::unlink(pidFile.c_str());
        while (catalogue.store->isRunning(instance.id))
            g_main_context_iteration(nullptr, TRUE);
        state.ResumeTiming();
    }
}
BENCHMARK(pidFileWriteToRunning)->Unit(benchmark::kMillisecond);
