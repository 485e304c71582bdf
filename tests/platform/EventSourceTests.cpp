/*
 * Tests the Linux event sources and the application opener. A pidfd exit watcher and an inotify
 * folder watcher attach to a private GLib main context. The first test blocks on that context to
 * show each source wakes it only for its own event, that ended subscriptions are not called, and
 * that targets which cannot be watched give no watch. The opener test builds a bundle whose
 * program reports its working folder, standard streams and any inherited descriptor, then checks
 * the error text for bad or missing executables.
 */
#include "common/PropertyList.hpp"
#include "platform/linux/InotifyFolderWatcher.hpp"
#include "platform/linux/PidfdExitWatcher.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <chrono>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

namespace {

// A main context of the test's own, so that nothing but the sources under
// test can wake it.
struct OwnContext {
    // Becoming the thread default before the watchers are built is what the test relies on for
    // their sources to attach here. That is why loop is declared ahead of exits and folders, and
    // is destroyed after them.
    OwnContext() { g_main_context_push_thread_default(context); }
    ~OwnContext()
    {
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    // Sleeps until some source is ready and dispatches it.
    void wake() { g_main_context_iteration(context, TRUE); }
    bool pending() { return g_main_context_pending(context); }
    // Created by the member initialiser, so it exists before the constructor body pushes it.
    GMainContext* context = g_main_context_new();
};

} // namespace

// Both sources sleep until their event: one blocking iteration of the loop
// returns only when the event has happened, never earlier for a timer.
TEST(EventSources, wake_the_loop_only_for_their_event)
{
    TemporaryDirectory folder;
    OwnContext loop;
    platform::PidfdExitWatcher exits;
    platform::InotifyFolderWatcher folders;

    // A child that sleeps far longer than the test, so only the kill ends it.
    ChildProcess process("/bin/sleep", { "sleep", "1000" });
    int ended = 0;
    auto exitWatch = exits.watchExit(process.pid(), [&] { ++ended; });
    ASSERT_TRUE(exitWatch);
    std::vector<std::optional<std::string>> changed;
    auto folderWatch = folders.watchFolder(folder.path(), [&](const auto& name) { changed.push_back(name); });
    ASSERT_TRUE(folderWatch);
    EXPECT_FALSE(loop.pending());

    auto start = std::chrono::steady_clock::now();
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Killed without reaping, so the exit must be seen through the pidfd alone.
        process.killWithoutReaping();
    });
    // This blocking iteration can return only once the kill lands about 300 ms later, which the
    // elapsed-time check confirms.
    loop.wake();
    killer.join();
    EXPECT_EQ(ended, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // Removing the finished source leaves the loop one immediate wake-up.
    while (loop.pending())
        loop.wake();

    start = std::chrono::steady_clock::now();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writeFile(folder / "OskelPID", "42\n");
    });
    // Blocks until the delayed write; the callback receives the changed file's name.
    loop.wake();
    writer.join();
    EXPECT_EQ(changed, (std::vector<std::optional<std::string>> { "OskelPID" }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(ended, 1) << "an exit is reported once";

    // Ended subscriptions are never called.
    folderWatch.reset();
    writeFile(folder / "OskelPID", "43\n");
    while (loop.pending())
        loop.wake();
    EXPECT_EQ(changed.size(), 1u);

    // A process id the test takes to be unused and a missing folder both give no watch.
    EXPECT_FALSE(exits.watchExit(999999999, [] {}));
    EXPECT_FALSE(folders.watchFolder(folder / "missing", [](const auto&) {}));
}

TEST(SpawnApplicationOpener, starts_the_bundle_program_detached_or_says_why_not)
{
    TemporaryDirectory folder;
    auto bundle = folder / "Probe.app";
    auto report = folder / "report";
    // The script writes its working folder, the targets of descriptors 0 and 2, and "leaked" if
    // descriptor 200 is open. It writes to a temporary file and renames it, so the polling below
    // never reads half a report.
    writeFile(bundle / "Contents" / "MacOS" / "probe",
        "#!/bin/sh\n{ pwd; readlink /proc/$$/fd/0 /proc/$$/fd/2; [ -e /proc/$$/fd/200 ] && echo leaked; true; } > '"
            + report.string() + ".tmp' && mv '" + report.string() + ".tmp' '" + report.string() + "'\n");
    // owner_all makes the probe executable.
    fs::permissions(bundle / "Contents" / "MacOS" / "probe", fs::perms::owner_all);
    auto writeInfo = [&](PlistDictionary dictionary) {
        writePropertyListFile(PlistValue(std::move(dictionary)), bundle / "Contents" / "Info.plist", PlistFormat::xml);
    };
    writeInfo({ { "CFBundleExecutable", "probe" } });
    // A descriptor Oskel has open must not reach the program.
    int open = ::open("/dev/null", O_RDONLY);
    // Descriptor 200 stays open in this process while the program starts, to show it is not
    // inherited.
    ASSERT_EQ(::dup2(open, 200), 200);

    platform::SpawnApplicationOpener opener;
    auto pid = opener.openApplication(bundle);
    ::close(200);
    ::close(open);
    EXPECT_GT(pid, 0);
    // Polls for up to 500 × 10 ms, five seconds in all, because the program runs detached.
    for (int attempt = 0; attempt < 500 && !fs::exists(report); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This report means the program started in /, with standard input and error on /dev/null and
    // no "leaked" line.
    EXPECT_EQ(readFile(report), "/\n/dev/null\n/dev/null\n");

    auto failure = [&]() -> std::string {
        try {
            opener.openApplication(bundle);
        } catch (const platform::OpenApplicationError& error) {
            return error.what();
        }
        return "opened";
    };
    writeInfo({ { "CFBundleExecutable", "missing" } });
    // A missing executable surfaces the system's error text.
    EXPECT_EQ(failure(), "No such file or directory");
    // Names that leave the MacOS folder or name nothing get the generic message, which names the
    // bundle by its folder name without .app.
    for (auto name : { "../../../bin/true", "", ".." }) {
        writeInfo({ { "CFBundleExecutable", name } });
        EXPECT_EQ(failure(), "The application \u201CProbe\u201D can\u2019t be opened.") << name;
    }
    // Without an Info.plist, the same generic message is given.
    fs::remove(bundle / "Contents" / "Info.plist");
    EXPECT_EQ(failure(), "The application \u201CProbe\u201D can\u2019t be opened.");
}
