// One snapshot of the running applications, as every running-state refresh
// takes it.
#include "platform/linux/ProcRunningApplications.hpp"

#include <benchmark/benchmark.h>

using namespace oskel;

static void snapshotOfProc(benchmark::State& state)
{
    platform::ProcRunningApplications applications;
    std::size_t count = 0;
    for (auto _ : state) {
        auto snapshot = applications.snapshot();
        count = snapshot.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(snapshotOfProc)->Unit(benchmark::kMicrosecond);
