// The window with 1,000 instances: the time from starting the program to its
// first drawn frame (the whole program under a private X server and bus), and
// the time one keystroke in the search field takes to refilter and re-sort
// the cards. Icons are drawn off the main thread, so neither waits for them.
#include "manager/catalogue/LibraryFile.hpp"
#include "manager/ui/MainWindowModel.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// Web and app instances with varied names, targets and hosts.
Library makeLibrary(int count)
{
    const char* words[] = { "Mail", "Docs", "Notes", "Chat", "Calendar", "Design", "Tasks", "Music" };
    Library library;
    for (int i = 0; i < count; ++i) {
        Instance instance;
        instance.id = Uuid::random();
        instance.name = std::string(words[i % 8]) + " " + std::to_string(i);
        instance.bundleIdentifier = makeBundleIdentifier(instance.id);
        // Odd indices become web instances and even ones apps, Firefox where i % 4 is 0 and
        // Chromium otherwise: 1,000 instances give 500, 250 and 250.
        if (i % 2) {
            instance.kind = InstanceKind::web;
            instance.url = "https://" + std::string(words[(i / 2) % 8]) + std::to_string(i) + ".example.org/start";
        } else {
            instance.targetName = i % 4 ? "Chromium" : "Firefox";
            instance.targetBundleID = "org.example.app";
        }
        instance.stubVersion = currentStubVersion;
        library.instances.push_back(std::move(instance));
    }
    return library;
}

// Points HOME and the XDG data, config and cache folders into a temporary folder and writes a
// library of the given size at data/Oskel/Library.json beneath it. The environment holders are
// declared after folder, so they are destroyed before it.
struct Home {
    test::TemporaryDirectory folder;
    std::unique_ptr<test::ScopedEnvironment> home, data, config, cache;
    explicit Home(int instances)
    {
        home = std::make_unique<test::ScopedEnvironment>("HOME", folder.path().string());
        data = std::make_unique<test::ScopedEnvironment>("XDG_DATA_HOME", (folder / "data").string());
        config = std::make_unique<test::ScopedEnvironment>("XDG_CONFIG_HOME", (folder / "config").string());
        cache = std::make_unique<test::ScopedEnvironment>("XDG_CACHE_HOME", (folder / "cache").string());
        fs::create_directories(folder / "data" / "Oskel");
        LibraryFile(folder / "data" / "Oskel" / "Library.json").save(makeLibrary(instances));
    }
};

void searchKeystroke(benchmark::State& state)
{
    Home home(static_cast<int>(state.range(0)));
    test::FakeBundleWriter builder; // nothing is built here
    platform::FileUserDefaults defaults(home.folder / "config" / "oskel.plist");
    test::ManualExecutor executor;
    InstanceStore store({ home.folder / "data" / "Oskel" / "Library.json", builder, defaults, {}, executor });
    ui::MainWindowModel model({ store, nullptr, {}, {} });
    // Typing "docs 1" and deleting it again, one character a step.
    const std::string typed = "docs 1";
    // Twelve steps: "d" up to "docs 1", then "docs " down to the empty string, so consecutive
    // steps, the wrap-around included, always differ and every iteration refilters.
    std::vector<std::string> steps;
    for (std::size_t length = 1; length <= typed.size(); ++length)
        steps.push_back(typed.substr(0, length));
    for (std::size_t length = typed.size(); length-- > 0;)
        steps.push_back(typed.substr(0, length));
    std::size_t step = 0;
    for (auto _ : state) {
        // Passing the shown list's size to DoNotOptimize keeps the compiler from dropping the work
        // being measured.
        model.setSearchText(steps[step++ % steps.size()]);
        benchmark::DoNotOptimize(model.shownInstances().size());
    }
    // Reports how many instances the store holds, so the result shows the size actually searched.
    state.counters["instances"] = static_cast<double>(store.instances.get().size());
}
BENCHMARK(searchKeystroke)->Arg(1000)->Unit(benchmark::kMillisecond);

void firstFrame(benchmark::State& state)
{
    Home home(static_cast<int>(state.range(0)));
    test::XvfbDisplay display;
    test::PrivateSessionBus bus;
    test::ScopedEnvironment renderer("GSK_RENDERER", "cairo");
    test::ScopedEnvironment noGl("GDK_DEBUG", "gl-disable");
    test::ScopedEnvironment noAccessibility("GTK_A11Y", "none");
    // The loop expects the program to write the line "first frame" to its standard output and then
    // exit, since it reads one line and then waits for the child.
    test::ScopedEnvironment report("OSKEL_REPORT_FIRST_FRAME", "quit");
    const std::string program = OSKEL_BINARY_DIR "/bin/oskel";
    for (auto _ : state) {
        int output[2];
        if (::pipe(output) != 0)
            state.SkipWithError("pipe failed");
        auto started = std::chrono::steady_clock::now();
        // The child sends its standard output into the pipe and exits with 127 if exec fails.
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(output[1], 1);
            ::close(output[0]);
            ::execl(program.c_str(), program.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(output[1]);
        // The parent has already closed its write end, so a child that dies without writing makes
        // the read meet end of file instead of waiting forever.
        std::string line = test::readLineAndClose(output[0]);
        // Time is taken when the line arrives, before waitpid, so the program's exit is not
        // counted.
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        int status = 0;
        ::waitpid(child, &status, 0);
        if (line != "first frame")
            state.SkipWithError("the window drew no frame");
        state.SetIterationTime(elapsed);
    }
}
// Arg 0 and 1000 set the library size, so the pair shows what 1,000 instances add to the first
// frame.
BENCHMARK(firstFrame)->Arg(0)->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
