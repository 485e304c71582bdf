// Listing the installed apps at the size of a well-stocked Applications
// folder: the new-instance sheet waits for this before it shows its list.
#include "manager/inspection/AppInspector.hpp"
#include "manager/inspection/DesktopAppInspector.hpp"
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

// The desktop's applications: 300 entries, each program followed to its
// files (a third Electron apps behind links, a third browsers behind wrapper
// scripts, a third plain programs), and a user folder shadowing some of them.
static void listThreeHundredDesktopApps(benchmark::State& state)
{
    test::TemporaryDirectory folder;
    const auto system = folder / "usr/share/applications";
    const auto user = folder / "home/.local/share/applications";
    const auto bin = folder / "bin";
    for (int i = 0; i < 300; ++i) {
        auto id = "app" + std::to_string(i);
        auto binary = folder / "opt" / id / id;
        test::writeFile(binary,
            "\x7f"
            "ELF");
        std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
        if (i % 3 == 0) {
            test::writeFile(folder / "opt" / id / "resources/app.asar", "asar");
            std::filesystem::create_directories(bin);
            std::filesystem::create_symlink(binary, bin / id);
        } else if (i % 3 == 1) {
            test::writeFile(folder / "opt" / id / "resources.pak", "pak");
            test::writeFile(folder / "opt" / id / "chrome_100_percent.pak", "pak");
            test::writeFile(
                bin / id, "#!/bin/sh\nDIR=" + (folder / "opt" / id).string() + "\nexec $DIR/" + id + " \"$@\"\n");
            std::filesystem::permissions(bin / id, std::filesystem::perms::owner_all);
        } else {
            std::filesystem::create_directories(bin);
            std::filesystem::create_symlink(binary, bin / id);
        }
        std::string entry = "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\nName[de]=Programm "
            + std::to_string(i) + "\nExec=" + id + " %U\nIcon=" + id + "\nMimeType=x-scheme-handler/" + id + ";\n";
        test::writeFile(system / (id + ".desktop"), entry);
        if (i % 10 == 0)
            test::writeFile(user / (id + ".desktop"), entry);
    }
    CompatibilityDatabase database;
    DesktopAppInspector inspector({ { user, system }, { bin }, "de-DE", {} }, database, "com.norvane.oskel");
    for (auto _ : state)
        benchmark::DoNotOptimize(inspector.installedApps());
}
BENCHMARK(listThreeHundredDesktopApps)->Unit(benchmark::kMillisecond);

static void readSandboxEntitlement(benchmark::State& state)
{
    auto binary = test::fatMachO({ test::thinMachO(std::nullopt), test::thinMachO(test::sandboxEntitlements(true)) });
    for (auto _ : state)
        benchmark::DoNotOptimize(hasSandboxEntitlement(binary));
}
BENCHMARK(readSandboxEntitlement);
