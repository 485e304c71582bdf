/*
 * Checks ProcRunningApplications, which builds RunningApplication records (process ID, bundle
 * identifier, bundle path, terminated flag) from a /proc-style tree. The first test starts real
 * child processes and reads the live tree; the second passes a temporary folder to the constructor
 * and fills it with malformed entries. A bundle here is a .app folder whose Contents/Info.plist
 * holds CFBundleIdentifier. snapshot() gives a list of processes, and lookup() answers for one ID
 * and is expected to reread the state, so a process becoming a zombie or an Info.plist changing
 * shows in the next call.
 */
#include "common/PropertyList.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

namespace {

// Writes the smallest bundle these tests need: a Contents folder with an XML Info.plist holding
// only CFBundleIdentifier.
void writeInfoPlist(const fs::path& bundle, const std::string& identifier)
{
    fs::create_directories(bundle / "Contents");
    writePropertyListFile(
        PlistDictionary { { "CFBundleIdentifier", identifier } }, bundle / "Contents/Info.plist", PlistFormat::xml);
}

// Linear search of a snapshot by process ID; gives a copy of the match, or nullopt when the ID is
// absent.
std::optional<platform::RunningApplication> find(
    const std::vector<platform::RunningApplication>& applications, pid_t pid)
{
    for (const auto& application : applications)
        if (application.processIdentifier == pid)
            return application;
    return std::nullopt;
}

} // namespace

namespace oskel::platform {
// gtest finds PrintTo through argument-dependent lookup, so it must be in RunningApplication's
// namespace; it makes failed comparisons readable, printing "(none)" for a missing identifier.
void PrintTo(const RunningApplication& application, std::ostream* stream)
{
    *stream << "{" << application.processIdentifier << ", " << application.bundleIdentifier.value_or("(none)") << ", "
            << application.bundlePath << ", " << (application.terminated ? "terminated" : "running") << "}";
}
}

TEST(ProcRunningApplications, finds_the_bundle_of_a_script_and_of_a_program_run_through_a_link)
{
    TemporaryDirectory folder;
    // A launcher script, which the kernel runs as "/bin/sh <path>".
    fs::path scripted = folder / "Scripted App.app";
    writeInfoPlist(scripted, "com.example.scripted");
    writeFile(scripted / "Contents/MacOS/OskelLauncher", "#!/bin/sh\nsleep 30\n");
    // ChildProcess executes this file directly, so the owner needs execute permission or the child
    // cannot start.
    fs::permissions(scripted / "Contents/MacOS/OskelLauncher", fs::perms::owner_all);
    // A mirror link to a program elsewhere: only argv[0] names the bundle.
    fs::path mirrored = folder / "Mirrored.app";
    writeInfoPlist(mirrored, "com.example.mirrored");
    fs::create_directories(mirrored / "Contents/MacOS");
    // The link target is the real sleep program, so the process's executable lies outside
    // Mirrored.app.
    fs::create_symlink("/bin/sleep", mirrored / "Contents/MacOS/sleep");

    ChildProcess script(
        scripted / "Contents/MacOS/OskelLauncher", { (scripted / "Contents/MacOS/OskelLauncher").string() });
    ChildProcess program(mirrored / "Contents/MacOS/sleep", { (mirrored / "Contents/MacOS/sleep").string(), "30" });

    platform::ProcRunningApplications applications;
    auto snapshot = applications.snapshot();
    auto scriptEntry = find(snapshot, script.pid());
    ASSERT_TRUE(scriptEntry);
    // The expected bundle path is the .app folder, not the program inside it, and a child that
    // still runs is not terminated.
    EXPECT_EQ(*scriptEntry, (platform::RunningApplication { script.pid(), "com.example.scripted", scripted, false }));
    auto programEntry = find(snapshot, program.pid());
    ASSERT_TRUE(programEntry);
    EXPECT_EQ(*programEntry, (platform::RunningApplication { program.pid(), "com.example.mirrored", mirrored, false }));
    // This test program belongs to no bundle: its executable stands in.
    auto self = find(snapshot, ::getpid());
    ASSERT_TRUE(self);
    // /proc/self/exe links to the absolute path of the running test program.
    EXPECT_EQ(self->bundlePath, fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(self->bundleIdentifier, std::nullopt);

    EXPECT_EQ(applications.lookup(script.pid()), scriptEntry);
    // A killed child that is not yet reaped stays a zombie: lookup still finds its ID but reports
    // it terminated, and only after reap does lookup give nothing.
    script.killWithoutReaping();
    auto zombie = applications.lookup(script.pid());
    ASSERT_TRUE(zombie);
    EXPECT_TRUE(zombie->terminated);
    script.reap();
    EXPECT_EQ(applications.lookup(script.pid()), std::nullopt);
    // 0 and -1 name no single process (kill treats them as groups), so lookup must report nothing
    // for them.
    EXPECT_EQ(applications.lookup(0), std::nullopt);
    EXPECT_EQ(applications.lookup(-1), std::nullopt);
}

// In the fake tree, 100's command name holds ") Z" while its real state after the last ")" is S,
// so it counts as running, and its bundle comes from the script path after /bin/sh. 101 is a
// zombie without cmdline, listed terminated with no bundle. 102's relative argv[0] is resolved
// through its cwd link. 103's stat stops before ")" and is left out, and the file named self is
// ignored.
TEST(ProcRunningApplications, reads_hostile_process_entries_and_notices_a_changed_identifier)
{
    TemporaryDirectory folder;
    fs::path bundle = folder / "Work.app";
    writeInfoPlist(bundle, "com.example.first");
    fs::path proc = folder / "proc";
    // A command name may hold ") Z" itself; only the last ")" counts.
    writeFile(proc / "100/stat", "100 (evil) Z) S 1 100 100 0 -1");
    writeFile(proc / "100/cmdline", std::string("/bin/sh") + '\0' + (bundle / "Contents/MacOS/OskelLauncher").string());
    writeFile(proc / "101/stat", "101 (zombie) Z 1 101 101 0 -1");
    // Relative argv[0] against the working folder; not in a bundle, with no
    // executable to read either.
    writeFile(proc / "102/stat", "102 (app) S 1");
    writeFile(proc / "102/cmdline", std::string("Contents/MacOS/app\0--flag", 25));
    fs::create_directory_symlink(bundle, proc / "102/cwd");
    writeFile(proc / "103/stat", "103 (broken");
    writeFile(proc / "103/cmdline", "x");
    writeFile(proc / "self", "not a process");

    // The folder given here replaces /proc as the root the entries are read from.
    platform::ProcRunningApplications applications(proc);
    using platform::RunningApplication;
    auto snapshot = applications.snapshot();
    // Sorted because directory iteration gives no fixed order.
    std::sort(snapshot.begin(), snapshot.end(),
        [](const auto& left, const auto& right) { return left.processIdentifier < right.processIdentifier; });
    EXPECT_EQ(snapshot,
        (std::vector<RunningApplication> {
            { 100, "com.example.first", bundle, false },
            { 101, std::nullopt, {}, true },
            { 102, "com.example.first", bundle, false },
        }));

    // A rebuilt Info.plist is read again, even within the same second.
    writeInfoPlist(bundle, "com.example.second");
    EXPECT_EQ(applications.lookup(100)->bundleIdentifier, "com.example.second");
    fs::remove(bundle / "Contents/Info.plist");
    // With Info.plist gone lookup still returns the entry, as the -> dereference needs, but with
    // no identifier.
    EXPECT_EQ(applications.lookup(100)->bundleIdentifier, std::nullopt);
}
