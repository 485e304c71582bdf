// The store on a large catalogue. Every change reads the library afresh under
// its lock, applies itself and writes the whole file atomically (with fsync).
#include "manager/catalogue/InstanceStore.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "platform/linux/GLibMainThreadExecutor.hpp"
#include "tests/support/SampleInstances.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace oskel;

namespace {

class NoBuilder : public BundleWriter {
public:
    std::filesystem::path build(const Instance&, const std::filesystem::path& folder) override { return folder; }
    void removeInstanceTraces(const Instance&) override { }
};

std::filesystem::path temporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "oskel-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

Library makeLibrary(int count, std::int64_t stubVersion, std::size_t baseImageBytes)
{
    Library library;
    for (int i = 0; i < count; ++i) {
        auto instance = test::sampleApp("Instance " + std::to_string(i));
        instance.dataPath = defaultDataPath(instance.name, instance.id);
        instance.homeLinks = { ".ssh", "Documents", "Downloads" };
        if (baseImageBytes > 0)
            instance.icon.baseImage = std::string(baseImageBytes, 'x');
        instance.stubVersion = stubVersion;
        library.instances.push_back(instance);
    }
    return library;
}

} // namespace

static void toggleWorkspaceOnThousandInstances(benchmark::State& state)
{
    auto folder = temporaryFolder();
    auto library = makeLibrary(1000, 9, 4096);
    LibraryFile(folder / "Library.json").save(library);
    NoBuilder builder;
    platform::FileUserDefaults defaults(folder / "defaults.plist");
    platform::GLibMainThreadExecutor executor;
    InstanceStore store({ folder / "Library.json", builder, defaults, [](const std::filesystem::path&) {}, executor });
    auto workspace = *store.addWorkspace("Work");
    auto target = store.instances.get()[500].id;
    for (auto _ : state)
        store.toggleWorkspace(target, workspace.id);
    std::filesystem::remove_all(folder);
}
BENCHMARK(toggleWorkspaceOnThousandInstances)->Unit(benchmark::kMillisecond);

// Rebuilding 10,000 outdated instances (with a builder that writes nothing)
// reads the library once and saves it once, however many instances there are.
static void rebuildTenThousandOutdatedInstances(benchmark::State& state)
{
    auto folder = temporaryFolder();
    auto library = makeLibrary(10000, 0, 0);
    NoBuilder builder;
    platform::FileUserDefaults defaults(folder / "defaults.plist");
    defaults.setValue(OutputFolder::bookmarkKey, PlistData { folder.string() });
    for (auto _ : state) {
        state.PauseTiming();
        LibraryFile(folder / "Library.json").save(library);
        platform::GLibMainThreadExecutor executor;
        InstanceStore store(
            { folder / "Library.json", builder, defaults, [](const std::filesystem::path&) {}, executor });
        state.ResumeTiming();
        auto result = store.rebuild(store.outdatedInstances());
        benchmark::DoNotOptimize(result);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(rebuildTenThousandOutdatedInstances)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

struct ShownList {
    ObservableList<Instance, ShownList> instances;
    void show(std::vector<Instance> list) { instances.set(std::move(list)); }
};

} // namespace

// What a publish costs the shown list: the list that comes back from the
// worker is compared with the shown one item by item, so that views hear one
// updated row instead of a whole new list. One record of a thousand changed
// (a rename); the copy the store would have moved in is part of each
// iteration, and copyThousandRecords is that copy alone.
static void publishOneChangedRecordOfThousand(benchmark::State& state)
{
    auto before = makeLibrary(1000, 9, 4096).instances;
    auto after = before;
    after[500].name = "Renamed";
    ShownList shown;
    shown.show(before);
    std::size_t changes = 0;
    auto following = shown.instances.observeChanges([&](const ListChange&) { ++changes; });
    bool flip = false;
    for (auto _ : state) {
        shown.show((flip = !flip) ? after : before);
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(publishOneChangedRecordOfThousand)->Unit(benchmark::kMicrosecond);

static void copyThousandRecords(benchmark::State& state)
{
    auto list = makeLibrary(1000, 9, 4096).instances;
    for (auto _ : state) {
        auto copy = list;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(copyThousandRecords)->Unit(benchmark::kMicrosecond);
