// Oskel Web against the floor, a bare WebKitGTK window program, on the same
// local page in the same run: the time from process start to a window titled
// by the page, and the memory (PSS) of the whole process tree — UI, web and
// network processes — once the page has loaded and the program is idle.
// Both run under a private X server and session bus, as in the tests.
#include "tests/support/ChildProcess.hpp"
#include "tests/webrun/RuntimeHarness.hpp"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <map>
#include <thread>

namespace {

using oskel::test::ChildProcess;
using oskel::test::RuntimeHarness;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path runtimeProgram = OSKEL_BINARY_DIR "/Oskel.app/Contents/Helpers/Oskel Web.app/Contents/MacOS/Oskel Web";
const fs::path bareProgram = OSKEL_BINARY_DIR "/bench/bench_bare_webview";
const char* const pageTitle = "Benchmark page";

struct Setup {
    RuntimeHarness harness;
    RuntimeHarness::WebInstance instance;
    std::string page;
    Display* display = nullptr;

    Setup()
    {
        page = harness.url("/title?t=Benchmark%20page");
        instance = harness.create(page, "Bench");
        display = XOpenDisplay(nullptr);
    }
    ~Setup() { XCloseDisplay(display); }

    std::unique_ptr<ChildProcess> start(bool oskel)
    {
        if (oskel)
            return std::make_unique<ChildProcess>(
                runtimeProgram, std::vector<std::string> { "Oskel Web", "--oskel-instance", instance.id });
        return std::make_unique<ChildProcess>(bareProgram, std::vector<std::string> { "bench_bare_webview", page });
    }

    // Whether a top-level window carries the page title, asked of the X
    // server directly so the probe itself costs next to nothing.
    bool titled()
    {
        Window root = DefaultRootWindow(display), parent, *children = nullptr;
        unsigned int count = 0;
        bool found = false;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name) {
                    found = std::string_view(name) == pageTitle;
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    bool waitForTitle(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        auto deadline = Clock::now() + limit;
        while (!titled()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static void stop(ChildProcess& process)
    {
        ::kill(process.pid(), SIGTERM);
        if (!process.waitForExit(std::chrono::seconds(10)))
            process.reap();
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

// The process and everything it started, with their PSS in kB.
long treePss(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = ::opendir("/proc")) {
        while (auto* entry = ::readdir(proc)) {
            pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            char state;
            pid_t parent = 0;
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
            parents[pid] = parent;
        }
        ::closedir(proc);
    }
    long total = 0;
    for (const auto& [pid, parent] : parents) {
        bool inTree = false;
        for (pid_t at = pid; at > 1 && !inTree; at = parents.count(at) ? parents[at] : 0)
            inTree = at == root;
        if (!inTree)
            continue;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string key; rollup >> key;) {
            long value = 0;
            if (key == "Pss:" && rollup >> value) {
                total += value;
                break;
            }
        }
    }
    return total;
}

void coldStart(benchmark::State& state)
{
    bool oskel = state.range(0) == 1;
    auto& bench = setup();
    // One run outside the measurement warms the file and font caches.
    {
        auto process = bench.start(oskel);
        bench.waitForTitle();
        Setup::stop(*process);
    }
    for (auto _ : state) {
        auto started = Clock::now();
        auto process = bench.start(oskel);
        if (!bench.waitForTitle()) {
            state.SkipWithError("no titled window");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        Setup::stop(*process);
    }
    state.SetLabel(oskel ? "Oskel Web" : "bare WebKitGTK window");
}

void idleMemory(benchmark::State& state)
{
    bool oskel = state.range(0) == 1;
    auto& bench = setup();
    double pss = 0;
    for (auto _ : state) {
        auto process = bench.start(oskel);
        bench.waitForTitle();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        pss = static_cast<double>(treePss(process->pid())) / 1024.0;
        Setup::stop(*process);
    }
    state.counters["PSS_MB"] = pss;
    state.SetLabel(oskel ? "Oskel Web" : "bare WebKitGTK window");
}

} // namespace

BENCHMARK(coldStart)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(idleMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
