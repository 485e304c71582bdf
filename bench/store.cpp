// Toggling a workspace membership on a large catalogue: the whole library is
// encoded and written atomically (with fsync) on every change.
#include "manager/catalogue/InstanceStore.hpp"
#include "platform/linux/FileUserDefaults.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace oskel;

namespace {

class NoBuilder : public BundleWriter {
public:
    std::filesystem::path build(const Instance&, const std::filesystem::path& folder) override { return folder; }
    void removeInstanceTraces(const Instance&) override { }
};

} // namespace

static void toggleWorkspaceOnThousandInstances(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "oskel-bench-XXXXXX").string();
    std::filesystem::path folder = ::mkdtemp(pattern.data());
    Library library;
    for (int i = 0; i < 1000; ++i) {
        Instance instance;
        instance.id = Uuid::random();
        instance.name = "Instance " + std::to_string(i);
        instance.bundleIdentifier = makeBundleIdentifier(instance.id);
        instance.dataPath = defaultDataPath(instance.name, instance.id);
        instance.homeLinks = { ".ssh", "Documents", "Downloads" };
        instance.icon.baseImage = std::string(4096, 'x');
        instance.stubVersion = 9;
        library.instances.push_back(instance);
    }
    LibraryFile(folder / "Library.json").save(library);
    NoBuilder builder;
    platform::FileUserDefaults defaults(folder / "defaults.plist");
    InstanceStore store({ folder / "Library.json", builder, defaults, [](const std::filesystem::path&) {} });
    auto workspace = *store.addWorkspace("Work");
    auto target = store.instances.get()[500].id;
    for (auto _ : state)
        store.toggleWorkspace(target, workspace.id);
    std::filesystem::remove_all(folder);
}
BENCHMARK(toggleWorkspaceOnThousandInstances)->Unit(benchmark::kMillisecond);
