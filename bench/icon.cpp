#include "manager/icons/IconRenderer.hpp"

#include <benchmark/benchmark.h>

using namespace oskel;

// One instance's icon file: seven frames rendered and encoded as PNG, then
// packed, as the bundle builder does for every build.
static void iconFileForOneInstance(benchmark::State& state)
{
    IconRenderer renderer([] { return false; });
    IconSpec spec;
    spec.badge = IconBadge::text;
    spec.badgeValue = "W2";
    spec.colorName = "indigo";
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.iconFileData(std::nullopt, spec, "Work"));
}
BENCHMARK(iconFileForOneInstance)->Unit(benchmark::kMillisecond);

// The same with a symbol badge over an original app icon of 1024 pixels.
static void iconFileOverAnAppIcon(benchmark::State& state)
{
    IconRenderer renderer([] { return false; });
    auto base = RgbaImage::create(1024, 1024);
    IconSpec spec;
    spec.badge = IconBadge::symbol;
    spec.badgeValue = "star.fill";
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.iconFileData(base, spec, "Work"));
}
BENCHMARK(iconFileOverAnAppIcon)->Unit(benchmark::kMillisecond);
