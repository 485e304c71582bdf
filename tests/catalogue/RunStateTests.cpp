/*
 * Tests how InstanceStore tracks which instances are running. The tests launch bundles, follow PID
 * files written by other processes, ask a helper to quit instances, and hear web runtimes announce
 * and end themselves on a D-Bus signal bus. A fixture builds a store on temporary folders with the
 * Linux services, a fake bundle writer and a manual executor. Tracking starts at trackRunning,
 * which the tests call before or after adding instances. runUntil turns the GLib main loop so the
 * store's watchers deliver events without polling.
 */
#include "common/PropertyList.hpp"
#include "common/WebSignalNames.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/catalogue/PidFile.hpp"
#include "manager/catalogue/WebSignalObjects.hpp"
#include "platform/linux/DBusSignalBus.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "platform/linux/InotifyFolderWatcher.hpp"
#include "platform/linux/PidfdExitWatcher.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

namespace {

// Sleeps in the main loop until `done` holds; nothing but the product's own
// event sources and this deadline can wake it.
template <typename Predicate> bool runUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // Set only by the timeout below, through the pointer it is given.
    bool late = false;
    // The lambda captures nothing, so it converts to the plain C callback that GLib expects.
    guint deadline = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    // Each iteration blocks until a source is ready, so only a watcher event or the deadline wakes
    // the loop.
    while (!done() && !late)
        g_main_context_iteration(nullptr, TRUE);
    // A fired deadline has already removed itself by returning G_SOURCE_REMOVE, so only a deadline
    // that has not fired is removed here.
    if (!late)
        g_source_remove(deadline);
    // The condition is checked once more so that a state reached just as the deadline fired still
    // counts.
    return done();
}

// Stands in for the helper: it records each request with its output folder, or throws the refusal
// text when one is set, so the store's error path can be seen.
class RecordingHelper final : public HelperRequests {
public:
    void runRequest(const std::vector<std::string>& arguments, const std::optional<fs::path>& outputFolder) override
    {
        if (refusal)
            throw std::runtime_error(*refusal);
        requests.push_back(arguments);
        folders.push_back(outputFolder);
    }
    std::vector<std::vector<std::string>> requests;
    std::vector<std::optional<fs::path>> folders;
    std::optional<std::string> refusal;
};

struct RunStateFixture : ::testing::Test {
    TemporaryDirectory folder;
    FakeBundleWriter builder;
    platform::FileUserDefaults defaults { folder / "config" / "com.norvane.oskel.plist" };
    platform::ProcRunningApplications applications;
    platform::SpawnApplicationOpener opener;
    platform::PidfdExitWatcher exits;
    platform::InotifyFolderWatcher folders;
    RecordingHelper helper;
    test::ManualExecutor executor;
    std::unique_ptr<InstanceStore> store;

    void SetUp() override
    {
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "out");
        // The store gets the library path, the fake builder, the defaults, a callback that ignores
        // its path, and the executor.
        store = std::make_unique<InstanceStore>(InstanceStore::Services {
            folder / "data" / "Library.json", builder, defaults, [](const fs::path&) {}, executor });
        // addInstance writes bundles under out, so the store's output folder must point there too.
        store->outputFolder.use(folder / "out");
    }

    void track(platform::SignalBus* bus = nullptr)
    {
        // Without a bus, web announcements are not heard; helper is given by pointer.
        store->trackRunning(RunServices { applications, opener, exits, folders, bus, &helper });
    }

    // An app instance whose bundle runs `script` when opened. The bundle is
    // complete before the store records it, as the builder leaves it.
    Instance addInstance(
        const std::string& name, const std::string& script = "exec sleep 1000\n", InstanceKind kind = InstanceKind::app)
    {
        // The script goes in first, and create then builds the rest of the bundle at the same
        // path; addExecutable comes last so its Info.plist edit is not overwritten.
        fs::path bundle = folder / "out" / (name + ".app");
        writeFile(bundle / "Contents" / "MacOS" / "run", "#!/bin/sh\n" + script);
        fs::permissions(bundle / "Contents" / "MacOS" / "run", fs::perms::owner_all);
        fs::create_directories(bundle / "Contents" / "Resources");
        auto instance = test::sampleApp(name);
        instance.kind = kind;
        instance = store->create(instance);
        addExecutable(bundle);
        return instance;
    }

    // The builder's Info.plist names no executable; this one runs "run".
    static void addExecutable(const fs::path& bundle)
    {
        auto info = readPropertyListFile(bundle / "Contents" / "Info.plist");
        // If Info.plist is absent or not a dictionary, an empty dictionary is used instead.
        PlistDictionary dictionary = info && info->dictionary() ? *info->dictionary() : PlistDictionary {};
        dictionary["CFBundleExecutable"] = "run";
        writePropertyListFile(PlistValue(dictionary), bundle / "Contents" / "Info.plist", PlistFormat::xml);
    }

    bool running(const Instance& instance) const { return store->isRunning(instance.id); }
};

} // namespace

TEST_F(RunStateFixture, launching_a_bundle_that_is_gone_reports_it_and_opens_nothing)
{
    track();
    auto removed = addInstance("Removed");
    // The store still records the bundle path, but nothing is there any more.
    fs::remove_all(*removed.bundlePath);
    store->launch(removed);
    EXPECT_EQ(store->lastError.get(),
        "The instance \u201CRemoved\u201D was moved or deleted. Edit it and save to recreate it.");
    auto neverBuilt = removed;
    neverBuilt.name = "Never Built";
    neverBuilt.bundlePath.reset();
    // An instance with no bundle path at all gets the same message.
    store->launch(neverBuilt);
    EXPECT_EQ(store->lastError.get(),
        "The instance \u201CNever Built\u201D was moved or deleted. Edit it and save to recreate it.");
    EXPECT_TRUE(store->launchedPIDs.empty());

    // A bundle whose program cannot start gives the system's own words.
    auto broken = addInstance("Broken");
    // Read-only without the execute bit, so starting the program fails and the system's error text
    // becomes lastError.
    fs::permissions(fs::path(*broken.bundlePath) / "Contents" / "MacOS" / "run", fs::perms::owner_read);
    store->launch(broken);
    EXPECT_EQ(store->lastError.get(), "Permission denied");
    EXPECT_TRUE(store->launchedPIDs.empty());
}

TEST_F(RunStateFixture, a_launched_instance_runs_until_its_process_ends)
{
    track();
    auto instance = addInstance("Launched");
    int changes = 0;
    auto counting = store->runningIDs.observe([&](const std::set<Uuid>&) { ++changes; });
    store->launch(instance);
    ASSERT_TRUE(store->launchedPIDs.contains(instance.id));
    EXPECT_TRUE(running(instance));
    // The launch adds the ID to runningIDs, which notifies observers once.
    EXPECT_EQ(changes, 1);
    pid_t pid = store->launchedPIDs.at(instance.id);
    // Detached: a session of its own, standard streams on /dev/null.
    EXPECT_EQ(::getsid(pid), pid);
    // Standard output of the launched process points at /dev/null.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/1"), "/dev/null");
    ASSERT_EQ(store->runningApplications(instance).size(), 1u);

    store->refreshRunning();
    // refreshRunning finds the same set and must not assign it again.
    EXPECT_EQ(changes, 1) << "an unchanged set is not assigned again";

    ::kill(pid, SIGTERM);
    // Only the exit watcher can end the wait, since runUntil does no polling of its own.
    EXPECT_TRUE(runUntil([&] { return !running(instance); })) << "the end is noticed without any polling";
    EXPECT_FALSE(store->launchedPIDs.contains(instance.id));
    EXPECT_EQ(changes, 2);
}

TEST_F(RunStateFixture, a_pid_file_written_by_another_process_makes_the_instance_run)
{
    auto instance = addInstance("From The Menu");
    // Tracking starts after the bundle exists, so its Resources folder is watched from the start.
    track();
    EXPECT_FALSE(running(instance));
    // The copy the desktop's menu started: its launcher wrote the PID file.
    ChildProcess copy("/bin/sleep", { "sleep", "1000" });
    auto pidFile = fs::path(*instance.bundlePath) / "Contents" / "Resources" / "OskelPID";
    // The shell writes the file, outside the store's knowledge, as the desktop menu's launcher
    // would.
    ASSERT_EQ(std::system(("echo " + std::to_string(copy.pid()) + " > '" + pidFile.string() + "'").c_str()), 0);
    EXPECT_TRUE(runUntil([&] { return running(instance); }));
    // Killed but not reaped, the copy is a zombie that must already count as ended.
    copy.killWithoutReaping();
    EXPECT_TRUE(runUntil([&] { return !running(instance); }));

    // A later copy replaces the file atomically.
    ChildProcess later("/bin/sleep", { "sleep", "1000" });
    // Written to .new and renamed into place, so the watcher must notice a rename as well as a
    // write.
    ASSERT_EQ(std::system(("echo " + std::to_string(later.pid()) + " > '" + pidFile.string() + ".new' && mv '"
                  + pidFile.string() + ".new' '" + pidFile.string() + "'")
                              .c_str()),
        0);
    EXPECT_TRUE(runUntil([&] { return running(instance); }));
    later.killWithoutReaping();
    EXPECT_TRUE(runUntil([&] { return !running(instance); }));

    // A rebuild that replaces the bundle's folders: the new folder is
    // followed, and no stale reading of the old file remains.
    auto resources = pidFileFolder(*instance.bundlePath);
    // The Resources folder is replaced as a whole, so watching must move to the new folder.
    fs::rename(resources, resources.parent_path() / "Old Resources");
    fs::remove_all(resources.parent_path() / "Old Resources");
    fs::create_directories(resources);
    ChildProcess rebuilt("/bin/sleep", { "sleep", "1000" });
    writeFile(pidFile, std::to_string(rebuilt.pid()) + "\n");
    EXPECT_TRUE(runUntil([&] { return running(instance); }));
}

TEST_F(RunStateFixture, quitting_an_app_instance_asks_the_helper_with_the_match_text_of_its_mode)
{
    track();
    auto identity = addInstance("Identity");
    identity.launchMode = LaunchMode::identity;
    // storeWithoutRebuild saves the changed mode without rebuilding the bundle, whose PID file is
    // written next.
    store->storeWithoutRebuild(identity);
    ChildProcess copy("/bin/sleep", { "sleep", "1000" });
    writeFile(
        fs::path(*identity.bundlePath) / "Contents" / "Resources" / "OskelPID", std::to_string(copy.pid()) + "\n");
    store->quit(identity);
    ASSERT_EQ(helper.requests.size(), 1u);
    EXPECT_EQ(helper.requests[0],
        (std::vector<std::string> { "quit", (folder / "out" / "Identity.app").string(), std::to_string(copy.pid()) }));
    EXPECT_EQ(helper.folders[0], folder / "out");

    // Direct mode matches the target's path; a recorded PID counts even when
    // it no longer runs, since the helper checks.
    auto direct = addInstance("Direct");
    direct.targetPath = "/Applications/Target.app";
    store->storeWithoutRebuild(direct);
    // A PID that no process has is still sent, since the helper checks it.
    writeFile(fs::path(*direct.bundlePath) / "Contents" / "Resources" / "OskelPID", "999999999\n");
    store->quit(direct);
    ASSERT_EQ(helper.requests.size(), 2u);
    EXPECT_EQ(helper.requests[1], (std::vector<std::string> { "quit", "/Applications/Target.app", "999999999" }));

    // Nothing to quit, or nothing to match: no request and no message.
    auto idle = addInstance("Idle");
    idle.targetPath = "/Applications/Target.app";
    // Idle has no PID file, so no request is made.
    store->quit(idle);
    auto unmatched = direct;
    unmatched.targetPath.reset();
    // With no target path, or an empty one, there is nothing to match, so no request is made and
    // no error is set.
    store->quit(unmatched);
    unmatched.targetPath = "";
    store->quit(unmatched);
    EXPECT_EQ(helper.requests.size(), 2u);
    EXPECT_FALSE(store->lastError.get());

    helper.refusal = "Choose a folder for your instances first (Oskel \u25B8 Settings).";
    store->quit(direct);
    // The helper's refusal text becomes lastError unchanged.
    EXPECT_EQ(store->lastError.get(), helper.refusal);
}

TEST(WebSignalObjects, only_exact_shapes_are_taken)
{
    const std::string id = "1A2B3C4D-0000-4000-8000-00000000ABCD";
    const auto uuid = *Uuid::fromString(id);
    struct Case {
        std::optional<std::string> object;
        std::optional<WebLaunchAnnouncement> announcement;
    };
    // The object is a UUID in either case and a decimal PID joined by "|". Empty pieces are
    // dropped, but there must be exactly two pieces left, and the PID must be plain digits that
    // fit a signed 32-bit integer.
    const Case cases[] = {
        { id + "|4242", WebLaunchAnnouncement { uuid, 4242 } },
        { "1a2b3c4d-0000-4000-8000-00000000abcd|7", WebLaunchAnnouncement { uuid, 7 } },
        { "|" + id + "||7|", WebLaunchAnnouncement { uuid, 7 } }, // empty pieces are dropped
        { id + "|2147483647", WebLaunchAnnouncement { uuid, 2147483647 } },
        { std::nullopt, std::nullopt },
        { id, std::nullopt },
        { id + "|", std::nullopt },
        { id + "|12|13", std::nullopt },
        { id + "|2147483648", std::nullopt },
        { id + "|99999999999", std::nullopt },
        { id + "| 12", std::nullopt },
        { id + "|12a", std::nullopt },
        { "not-a-uuid|12", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [object, announcement] : cases)
        EXPECT_EQ(parseDidLaunchObject(object), announcement) << object.value_or("(none)");
    // didTerminate takes a bare UUID only; anything after it is refused.
    EXPECT_EQ(parseDidTerminateObject(id), uuid);
    EXPECT_EQ(parseDidTerminateObject(id + "|1"), std::nullopt);
    EXPECT_EQ(parseDidTerminateObject(std::nullopt), std::nullopt);
}

// Oskel and runtimes as separate processes on a bus of the test's own.
TEST_F(RunStateFixture, web_instances_announce_themselves_quit_on_request_and_crash_without_a_word)
{
    // A bus daemon of the test's own, so real session traffic cannot interfere.
    PrivateSessionBus daemon;
    auto bus = platform::DBusSignalBus::connect(daemon.address());
    ASSERT_TRUE(bus);
    auto quitting = addInstance("Quitting", "exit 0\n", InstanceKind::web);
    auto crashing = addInstance("Crashing", "exit 0\n", InstanceKind::web);

    // Runtimes that run before Oskel starts: their first announcements are
    // lost, and the ping at start brings them back.
    std::set<std::string> announced;
    // Listening starts before the runtimes, so both first announcements are counted before the
    // store starts tracking.
    auto heard = bus->observe(webSignalNames::didLaunch,
        [&](const std::optional<std::string>& object) { announced.insert(object.value_or("")); });
    // The runtime gets the instance ID as its argument and announces itself under that ID.
    ChildProcess first(OSKEL_FAKE_WEB_RUNTIME, { "fake_web_runtime", quitting.id.uuidString() });
    ChildProcess second(OSKEL_FAKE_WEB_RUNTIME, { "fake_web_runtime", crashing.id.uuidString() });
    ASSERT_TRUE(runUntil([&] { return announced.size() == 2; })) << "both runtimes are listening";
    heard.reset();

    // Tracking starts only now, so the store must ask the runtimes to announce again to learn of
    // them.
    track(bus.get());
    ASSERT_TRUE(runUntil([&] { return running(quitting) && running(crashing); }));
    EXPECT_EQ(store->webPIDs.at(quitting.id), first.pid());
    EXPECT_EQ(store->webPIDs.at(crashing.id), second.pid());

    // Objects of the wrong shape change nothing, even from a real runtime's
    // bus; an announcement for an instance Oskel does not know is kept.
    const std::string stranger = Uuid::random().uuidString();
    // Trailing "|", a third piece, and a PID beyond 32 bits are each refused.
    for (const auto& object :
        { quitting.id.uuidString() + "|", quitting.id.uuidString() + "|1|2", quitting.id.uuidString() + "|4294967297" })
        bus->post(webSignalNames::didLaunch, object);
    // Signals from one sender arrive in order, so once this well-formed one has been taken, the
    // bad ones before it have been handled too.
    bus->post(webSignalNames::didLaunch, stranger + "|" + std::to_string(::getpid()));
    ASSERT_TRUE(runUntil([&] { return store->webPIDs.contains(*Uuid::fromString(stranger)); }));
    EXPECT_EQ(store->webPIDs.at(quitting.id), first.pid());

    // The runtime ends on request and posts didTerminate.
    store->quit(quitting);
    EXPECT_TRUE(runUntil([&] { return !running(quitting); })) << "didTerminate arrives";
    EXPECT_FALSE(store->webPIDs.contains(quitting.id));
    EXPECT_TRUE(running(crashing)) << "the quit was for the other instance";

    // The crash sends no didTerminate; only the exit of the announced PID can show that it ended.
    second.killWithoutReaping();
    EXPECT_TRUE(runUntil([&] { return !running(crashing); })) << "a crash is noticed without didTerminate";
    EXPECT_FALSE(store->webPIDs.contains(crashing.id));
}
