// Listing the installed apps at the size of a well-stocked Applications
// folder: the new-instance sheet waits for this before it shows its list.
#include "manager/inspection/AppInspector.hpp"
#include "manager/inspection/MachOEntitlements.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <benchmark/benchmark.h>

using namespace oskel;

static void listThreeHundredApps(benchmark::State& state)
{
    test::TemporaryDirectory folder;
    auto sandboxed
        = test::fatMachO({ test::thinMachO(std::nullopt), test::thinMachO(test::sandboxEntitlements(true)) });
    for (int i = 0; i < 300; ++i) {
        auto name = "App " + std::to_string(i);
        auto app = test::makeApp(folder.path(), name + ".app",
            { { "CFBundleIdentifier", "com.example.app" + std::to_string(i) }, { "CFBundleName", name },
                { "CFBundleExecutable", "App" } });
        // A third each: Electron, sandboxed, and native apps that reach the
        // signature test only to find none.
        if (i % 3 == 0)
            std::filesystem::create_directories(app / "Contents/Frameworks/Electron Framework.framework");
        else
            test::writeFile(app / "Contents/MacOS/App", i % 3 == 1 ? sandboxed : test::thinMachO(std::nullopt));
    }
    CompatibilityDatabase database;
    AppInspector inspector({ folder.path() }, database, "com.norvane.oskel");
    for (auto _ : state)
        benchmark::DoNotOptimize(inspector.installedApps());
}
BENCHMARK(listThreeHundredApps)->Unit(benchmark::kMillisecond);

static void readSandboxEntitlement(benchmark::State& state)
{
    auto binary = test::fatMachO({ test::thinMachO(std::nullopt), test::thinMachO(test::sandboxEntitlements(true)) });
    for (auto _ : state)
        benchmark::DoNotOptimize(hasSandboxEntitlement(binary));
}
BENCHMARK(readSandboxEntitlement);
