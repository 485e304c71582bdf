// Building instance bundles: an identity-mode app instance against an
// original with about 200 resources (icon, property lists, mirror, launcher),
// and a web instance (icon, property lists, shared files, launcher).
#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "manager/bundle/BundleBuilder.hpp"
#include "tests/support/SampleInstances.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// Gives each benchmark run its own temporary folder, and the destructor removes the whole tree.
// XDG_DATA_HOME is pointed at a "data" folder inside it, so anything that resolves the user data
// folder from that variable stays inside the scratch tree. "Out" is created up front because it is
// where the bundles are built.
struct Scratch {
    fs::path folder;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "oskel-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer it is given, which is why the pattern is kept
        // in a mutable string and passed through data().
        folder = ::mkdtemp(pattern.data());
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        fs::create_directories(folder / "Out");
    }
    ~Scratch() { fs::remove_all(folder); }
};

fs::path makeOriginal(const fs::path& folder)
{
    auto app = folder / "Original.app";
    fs::create_directories(app / "Contents/MacOS");
    fs::create_directories(app / "Contents/Frameworks");
    writeFileAtomically(app / "Contents/MacOS/original", "#!/bin/sh\n");
    writePropertyListFile(PlistDictionary { { "CFBundleIdentifier", "com.example.original" },
                              { "CFBundleExecutable", "original" }, { "CFBundleShortVersionString", "1.0" } },
        app / "Contents/Info.plist", PlistFormat::xml);
    for (int i = 0; i < 180; ++i) {
        // This repeats on every pass but only creates the folder on the first one.
        fs::create_directories(app / "Contents/Resources");
        writeFileAtomically(app / "Contents/Resources" / ("resource" + std::to_string(i) + ".png"), "x");
    }
    for (const char* language : { "en", "de", "fr", "ar" }) {
        auto lproj = app / "Contents/Resources" / (std::string(language) + ".lproj");
        fs::create_directories(lproj);
        for (const char* file :
            { "InfoPlist.strings", "Main.strings", "Menu.strings", "Help.strings", "Extra.strings" })
            writeFileAtomically(lproj / file, "x");
    }
    return app;
}

// Both benchmarks start from this, so they share the same text badge on the icon.
Instance baseInstance(const std::string& name)
{
    auto instance = test::sampleApp(name);
    instance.icon.badge = IconSpec::Badge::text;
    instance.icon.badgeValue = "2";
    return instance;
}

} // namespace

static void buildIdentityInstanceWithTwoHundredResources(benchmark::State& state)
{
    Scratch scratch;
    auto original = makeOriginal(scratch.folder);
    // The group-folder lambda captures the scratch folder by reference. That works because scratch
    // is declared first and outlives the builder.
    BundleBuilder builder({ scratch.folder / "Oskel Web.app",
        [&](const Uuid& id) { return std::optional(scratch.folder / "group" / id.uuidString()); }, true });
    Instance instance = baseInstance("Mail 2");
    instance.family = AppFamily::native;
    instance.strategy = SeparationStrategy::homeOverride;
    instance.launchMode = LaunchMode::identity;
    instance.targetPath = original.string();
    instance.dataPath = defaultDataPath(instance.name, instance.id);
    // The first build runs outside the timed loop, and its path is stored in the instance. Every
    // timed iteration therefore builds over a bundle that already exists.
    instance.bundlePath = builder.build(instance, scratch.folder / "Out").string();
    for (auto _ : state)
        builder.build(instance, scratch.folder / "Out");
}
// Results are reported in milliseconds.
BENCHMARK(buildIdentityInstanceWithTwoHundredResources)->Unit(benchmark::kMillisecond);

static void buildWebInstance(benchmark::State& state)
{
    Scratch scratch;
    BundleBuilder builder({ scratch.folder / "Oskel Web.app",
        [&](const Uuid& id) { return std::optional(scratch.folder / "group" / id.uuidString()); }, true });
    Instance instance = baseInstance("Docs");
    instance.kind = InstanceKind::web;
    instance.family = AppFamily::web;
    instance.url = "https://docs.example.com";
    // This is the same untimed first build as in the identity benchmark, so the loop measures
    // rebuilding an existing web bundle.
    instance.bundlePath = builder.build(instance, scratch.folder / "Out").string();
    for (auto _ : state)
        builder.build(instance, scratch.folder / "Out");
}
BENCHMARK(buildWebInstance)->Unit(benchmark::kMillisecond);
