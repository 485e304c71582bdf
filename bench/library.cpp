// Library load and save at the scale of a large catalogue.
#include "manager/catalogue/Library.hpp"

#include <benchmark/benchmark.h>

using namespace oskel;

static Library makeLibrary(int count)
{
    Library library;
    for (int i = 0; i < count; ++i) {
        Instance instance;
        instance.id = Uuid::random();
        instance.name = "Instance " + std::to_string(i);
        instance.bundleIdentifier = makeBundleIdentifier(instance.id);
        instance.targetBundleID = "com.example.app";
        instance.targetPath = "/Applications/Example.app";
        instance.dataPath = defaultDataPath(instance.name, instance.id);
        instance.arguments = { "--flag", "value" };
        instance.environment = { { "KEY", "value" } };
        instance.homeLinks = { "Documents", "Downloads" };
        instance.icon.baseImage = std::string(2048, 'x');
        instance.createdAt = Date { 700000000.25 + i };
        instance.bundlePath = "/home/user/Instances/" + instance.name + ".app";
        library.instances.push_back(std::move(instance));
    }
    return library;
}

static void encodeThousandInstances(benchmark::State& state)
{
    auto library = makeLibrary(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeLibrary(library));
}
BENCHMARK(encodeThousandInstances)->Unit(benchmark::kMillisecond);

static void decodeThousandInstances(benchmark::State& state)
{
    auto text = encodeLibrary(makeLibrary(1000));
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeLibrary(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(decodeThousandInstances)->Unit(benchmark::kMillisecond);
