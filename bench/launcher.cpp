#include "manager/bundle/LauncherScript.hpp"
#include "tests/support/LauncherHarness.hpp"
#include "tests/support/SampleInstances.hpp"

#include <benchmark/benchmark.h>

using namespace oskel;

namespace {

Instance sampleInstance()
{
    auto instance = test::sampleApp("Work's copy", test::sampleID);
    instance.targetBundleID = "com.example.Original";
    instance.dataPath = "~/Library/Application Support/Oskel/Instances/Work-1A2B3C4D";
    instance.language = "ar";
    instance.appearance = AppearanceOverride::dark;
    instance.arguments = { "--one", "~/two" };
    instance.environment = { { "A", "1" }, { "B", "~/x" } };
    return instance;
}

// Generating the longest launcher the builder writes: identity mode with a
// large overrides list.
void identityLauncherWith50OverrideKeys(benchmark::State& state)
{
    Instance instance = sampleInstance();
    instance.launchMode = LaunchMode::identity;
    instance.strategy = SeparationStrategy::homeOverride;
    instance.targetPath = "/Applications/Original.app";
    std::vector<std::string> keys;
    for (int i = 0; i < 50; ++i)
        keys.push_back("OverrideKey" + std::to_string(100 + i));
    for (auto _ : state)
        benchmark::DoNotOptimize(appLauncherScript(instance, keys, RouteWatcher::absent));
}
BENCHMARK(identityLauncherWith50OverrideKeys);

// What a direct-mode launcher adds before exec: compare the two wall times.
// The macOS tools are the test stand-ins (Python), so the difference is an
// upper bound of the real tools' cost.
struct Fixture {
    test::LauncherHarness harness;
    std::filesystem::path app = harness.applications() / "Original.app";
    std::filesystem::path bundle = harness.root() / "Out/Work.app";
    Fixture()
    {
        harness.makeOriginalApp(app, "com.example.Original");
        Instance instance = sampleInstance();
        instance.strategy = SeparationStrategy::chromiumUserDataDir;
        instance.targetPath = app.string();
        harness.makeInstanceBundle(bundle, appLauncherScript(instance, {}, RouteWatcher::absent));
    }
};

void startAppDirectly(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        test::LauncherHarness::wait(fixture.harness.startProgram(fixture.app / "Contents/MacOS/App", {}));
}
BENCHMARK(startAppDirectly)->UseRealTime()->Unit(benchmark::kMillisecond);

void startAppThroughDirectLauncher(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        test::LauncherHarness::wait(fixture.harness.start(fixture.bundle));
}
BENCHMARK(startAppThroughDirectLauncher)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
