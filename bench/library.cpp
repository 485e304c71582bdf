// The library file at the scale of a large catalogue, each figure beside its
// floor: reading the file and writing the same bytes back with fsync and
// rename, measured in the same run on the same file.
#include "common/AtomicFile.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "tests/support/SampleInstances.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace oskel;

namespace {

// `imageBytes` of random data per instance: pictures do not compress and
// their Base64 holds slashes, as real ones do.
Library makeLibrary(int count, std::size_t imageBytes)
{
    std::mt19937 random(7);
    Library library;
    for (int i = 0; i < count; ++i) {
        auto instance = test::sampleApp("Instance " + std::to_string(i));
        instance.targetBundleID = "com.example.app";
        instance.targetPath = "/Applications/Example.app";
        instance.dataPath = defaultDataPath(instance.name, instance.id);
        instance.arguments = { "--flag", "value" };
        instance.environment = { { "KEY", "value" } };
        instance.homeLinks = { "Documents", "Downloads" };
        if (imageBytes > 0) {
            std::string image(imageBytes, '\0');
            for (auto& byte : image)
                byte = static_cast<char>(random());
            instance.icon.baseImage = std::move(image);
        }
        instance.createdAt = Date { 700000000.25 + i };
        instance.bundlePath = "/home/user/Instances/" + instance.name + ".app";
        library.instances.push_back(std::move(instance));
    }
    return library;
}

// A library file in a folder of its own under the benchmark's working folder
// (a real disk, unlike /tmp on some machines), removed at the end.
class LibraryOnDisk {
public:
    LibraryOnDisk(int count, std::size_t imageBytes)
        : m_folder(std::filesystem::current_path() / ("bench-library-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
        LibraryFile(path()).save(makeLibrary(count, imageBytes));
    }
    ~LibraryOnDisk() { std::filesystem::remove_all(m_folder); }
    std::filesystem::path path() const { return m_folder / "Library.json"; }

private:
    std::filesystem::path m_folder;
};

void setBytes(benchmark::State& state, const std::filesystem::path& path)
{
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void floorReadAndWrite(benchmark::State& state)
{
    LibraryOnDisk disk(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        auto bytes = readWholeFile(disk.path());
        writeFileAtomically(disk.path(), *bytes);
    }
    setBytes(state, disk.path());
}

void floorRead(benchmark::State& state)
{
    LibraryOnDisk disk(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readWholeFile(disk.path()));
    setBytes(state, disk.path());
}

void load(benchmark::State& state)
{
    LibraryOnDisk disk(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryFile(disk.path()).load());
    setBytes(state, disk.path());
}

void save(benchmark::State& state)
{
    LibraryOnDisk disk(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    LibraryFile file(disk.path());
    auto library = file.load();
    for (auto _ : state)
        file.save(library);
    setBytes(state, disk.path());
}

// What one change costs: the library as it is on disk, one workspace more,
// written back.
void mutation(benchmark::State& state)
{
    LibraryOnDisk disk(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        LibraryFile file(disk.path());
        auto library = file.load();
        library.workspaces.push_back(Workspace::make("W"));
        file.save(library);
    }
    setBytes(state, disk.path());
}

// 1,000 instances with 100 KB pictures, and 5,000 without.
void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({ 1000, 100000 })->Args({ 5000, 0 })->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(floorRead)->Apply(sizes);
BENCHMARK(load)->Apply(sizes);
BENCHMARK(floorReadAndWrite)->Apply(sizes);
BENCHMARK(save)->Apply(sizes);
BENCHMARK(mutation)->Apply(sizes);
