// The store under the conditions of real use: other processes changing the
// same library, paths in the library that are not Oskel's, repeated ids, and
// processes killed half-way through a change.
#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/catalogue/LibraryJournal.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "platform/linux/GLibMainThreadExecutor.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

struct SafetyFixture : ::testing::Test {
    test::ManualExecutor executor;
    test::TemporaryDirectory folder;
    test::FakeBundleWriter builder;
    platform::FileUserDefaults defaults { folder / "config" / "com.norvane.oskel.plist" };
    std::vector<fs::path> trashed;
    fs::path library = folder / "data" / "Library.json";

    SafetyFixture()
    {
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "out");
        defaults.setValue(OutputFolder::bookmarkKey, PlistData { (folder / "out").string() });
    }

    std::unique_ptr<InstanceStore> makeStore(platform::MainThreadExecutor* on = nullptr)
    {
        return std::make_unique<InstanceStore>(InstanceStore::Services { library, builder, defaults,
            [this](const fs::path& item) {
                trashed.push_back(item);
                fs::remove_all(item);
            },
            on ? *on : executor });
    }

    static Instance appInstance(const std::string& name) { return test::sampleApp(name); }

    // Runs `work` in a child process and waits for it.
    template <typename Work> static pid_t spawn(Work work)
    {
        pid_t child = ::fork();
        if (child == 0) {
            int status = 0;
            try {
                work();
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        return child;
    }

    static bool exitedCleanly(pid_t child)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A bundle with this instance's record in it, as a build leaves it.
    static fs::path writeOwnBundle(const fs::path& bundle, const Instance& instance)
    {
        fs::create_directories(bundle / "Contents");
        PlistDictionary info;
        info["OskelInstance"] = PlistValue(encodeInstanceConfig(makeInstanceConfig(instance)));
        writePropertyListFile(PlistValue(std::move(info)), bundle / "Contents" / "Info.plist", PlistFormat::xml);
        return bundle;
    }
};

} // namespace

TEST_F(SafetyFixture, processes_changing_the_library_at_once_keep_every_change)
{
    constexpr int processes = 8, workspacesEach = 25, instancesEach = 3;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
        children.push_back(spawn([&, p] {
            auto store = makeStore();
            for (int i = 0; i < workspacesEach; ++i) {
                if (!store->addWorkspace("W" + std::to_string(p) + "-" + std::to_string(i)))
                    throw std::runtime_error("not saved");
                if (i < instancesEach)
                    store->create(appInstance("P" + std::to_string(p) + "-" + std::to_string(i)));
            }
        }));
    for (auto child : children)
        EXPECT_TRUE(exitedCleanly(child));

    auto store = makeStore();
    EXPECT_EQ(store->workspaces.get().size(), std::size_t(processes * workspacesEach));
    ASSERT_EQ(store->instances.get().size(), std::size_t(processes * instancesEach));
    for (const auto& instance : store->instances.get())
        EXPECT_TRUE(fs::exists(*instance.bundlePath)) << instance.name << " " << *instance.bundlePath;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), {}), processes * instancesEach)
        << "every bundle has its record";
}

TEST_F(SafetyFixture, an_edit_changes_only_what_it_edited_of_the_record_on_disk)
{
    auto window = makeStore();
    auto mail = window->create(appInstance("Mail"));
    auto work = *window->addWorkspace("Work");

    // Another process adds the instance to a workspace after the window
    // loaded it; the window's rename must keep that membership.
    auto other = makeStore();
    other->toggleWorkspace(mail.id, work.id);
    auto edited = *window->instance(mail.id);
    edited.name = "Post";
    window->update(edited);

    auto reopened = makeStore()->instance(mail.id);
    EXPECT_EQ(reopened->name, "Post");
    EXPECT_EQ(reopened->workspaceIDs, std::vector<Uuid> { work.id });
    EXPECT_EQ(window->instance(mail.id)->workspaceIDs, std::vector<Uuid> { work.id }) << "the window shows the file";

    // A record made elsewhere since the window last read the file: the edit
    // has nothing to compare with and replaces it.
    auto late = other->create(appInstance("Late"));
    late.name = "Later";
    window->update(late);
    EXPECT_EQ(makeStore()->instance(late.id)->name, "Later");
}

TEST_F(SafetyFixture, paths_in_the_library_that_are_not_the_instances_bundle_are_left_alone)
{
    // A user folder, the original app itself, and a link to the instance's
    // own bundle: none may be renamed, written into or trashed.
    auto userFolder = folder / "Documents";
    test::writeFile(userFolder / "letter.txt", "mine");
    auto original = folder / "Apps" / "Docs.app";
    test::writeFile(original / "Contents" / "Info.plist", "the original's");

    struct Case {
        const char* what;
        fs::path path;
        bool ownRecordInside;
    } cases[] = {
        { "user folder", userFolder, false },
        { "original app", original, true },
        { "link", folder / "link.app", true },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        auto store = makeStore();
        auto made = store->create(appInstance("Docs"));
        made.targetPath = original.string();
        store->storeWithoutRebuild(made);
        if (item.ownRecordInside && item.path == original)
            writeOwnBundle(original, made); // even a record copied into the app does not make it ours
        if (item.path == folder / "link.app")
            fs::create_symlink(*made.bundlePath, item.path);
        auto before = test::readFile(original / "Contents" / "Info.plist");

        auto hijacked = *store->instance(made.id);
        hijacked.bundlePath = item.path.string();
        hijacked.bundleBookmark = (item.path / "inside").string();
        store->storeWithoutRebuild(hijacked);
        store->clearLastError();

        auto edited = *store->instance(made.id);
        edited.name = "Renamed";
        store->update(edited);
        EXPECT_TRUE(fs::exists(item.path)) << "not renamed";
        EXPECT_EQ(builder.builtIn.back(), folder / "out") << "a new bundle goes to the output folder";
        EXPECT_EQ(store->instance(made.id)->bundlePath, (folder / "out" / "Renamed.app").string());
        ASSERT_TRUE(store->lastError.get());
        EXPECT_NE(store->lastError.get()->find("left it alone"), std::string::npos);

        hijacked = *store->instance(made.id);
        hijacked.bundlePath = item.path.string();
        store->storeWithoutRebuild(hijacked);
        store->clearLastError();
        store->deleteInstance(hijacked);
        EXPECT_TRUE(trashed.empty()) << "nothing trashed";
        EXPECT_TRUE(fs::exists(item.path));
        EXPECT_FALSE(store->instance(made.id));
        ASSERT_TRUE(store->lastError.get());
        EXPECT_NE(store->lastError.get()->find("left it alone"), std::string::npos);

        EXPECT_EQ(test::readFile(userFolder / "letter.txt"), "mine");
        EXPECT_FALSE(fs::exists(userFolder / "Contents"));
        EXPECT_EQ(test::readFile(original / "Contents" / "Info.plist"), before);
        fs::remove_all(folder / "out");
        fs::create_directories(folder / "out");
        fs::remove(folder / "link.app");
    }
}

TEST_F(SafetyFixture, repeated_ids_get_ids_of_their_own_and_are_never_merged)
{
    auto first = appInstance("First");
    auto second = first;
    second.name = "Second";
    first.bundlePath = writeOwnBundle(folder / "out" / "First.app", first).string();
    second.bundlePath = first.bundlePath;
    test::writeFile(library, encodeLibrary(Library { { first, second }, {} }));

    auto store = makeStore();
    ASSERT_EQ(store->instances.get().size(), 2u);
    auto renamed = store->instances.get()[1];
    EXPECT_NE(renamed.id, first.id);
    EXPECT_EQ(renamed.bundleIdentifier, makeBundleIdentifier(renamed.id));
    EXPECT_FALSE(renamed.bundlePath) << "the bundle belongs to the first record";
    EXPECT_EQ(makeStore()->instances.get()[1].id, renamed.id) << "every reader gives the same new id";

    renamed.name = "Second Edited";
    store->update(renamed);
    EXPECT_EQ(store->instance(first.id)->name, "First");
    EXPECT_EQ(store->instance(first.id)->bundlePath, first.bundlePath);
    store->deleteInstance(*store->instance(renamed.id));
    EXPECT_EQ(store->instances.get().size(), 1u);
    EXPECT_TRUE(fs::exists(*first.bundlePath));
    EXPECT_EQ(makeStore()->instances.get().size(), 1u);
}

TEST_F(SafetyFixture, a_change_left_half_done_by_a_killed_process_is_finished_or_undone_at_the_next_start)
{
    LibraryJournal journal(library.string() + ".journal");
    auto kept = appInstance("Kept");
    auto deleted = appInstance("Deleted");
    auto renamed = appInstance("Renamed");
    kept.bundlePath = writeOwnBundle(folder / "out" / "Kept.app", kept).string();
    kept.stubVersion = 9;
    deleted.bundlePath = writeOwnBundle(folder / "out" / "Deleted.app", deleted).string();
    // Renamed on disk, killed before the record said so.
    renamed.bundlePath = (folder / "out" / "Old Name.app").string();
    renamed.stubVersion = 9;
    writeOwnBundle(folder / "out" / "Renamed.app", renamed);
    test::writeFile(library, encodeLibrary(Library { { kept, deleted, renamed }, {} }));

    // Built, not yet recorded; and an unfinished build of it.
    auto created = appInstance("Created");
    writeOwnBundle(folder / "out" / "Created.app", created);
    using Operation = PendingBundleChange::Operation;
    journal.write({
        { Operation::create, created.id, created.bundleIdentifier, InstanceKind::app, folder / "out", std::nullopt },
        { Operation::remove, deleted.id, deleted.bundleIdentifier, InstanceKind::app, std::nullopt,
            fs::path(*deleted.bundlePath) },
        { Operation::update, renamed.id, renamed.bundleIdentifier, InstanceKind::app, folder / "out",
            fs::path(*renamed.bundlePath) },
    });

    auto store = makeStore();
    EXPECT_FALSE(fs::exists(folder / "out" / "Created.app"));
    EXPECT_EQ(builder.forgotten, (std::vector<Uuid> { created.id, deleted.id }));
    EXPECT_EQ(trashed, std::vector<fs::path> { *deleted.bundlePath });
    ASSERT_EQ(store->instances.get().size(), 2u);
    EXPECT_EQ(store->instance(kept.id)->stubVersion, 9) << "untouched by the journal";
    EXPECT_EQ(store->instance(renamed.id)->bundlePath, (folder / "out" / "Renamed.app").string());
    EXPECT_EQ(store->instance(renamed.id)->stubVersion, 0) << "the interrupted build is redone by a rebuild";
    EXPECT_FALSE(journal.exists());
    EXPECT_EQ(makeStore()->instances.get(), store->instances.get()) << "the repair was saved";
}

TEST_F(SafetyFixture, rebuild_saves_once_and_reports_only_what_was_rebuilt)
{
    auto store = makeStore();
    std::vector<Instance> made;
    for (const char* name : { "A", "B", "C" })
        made.push_back(store->create(appInstance(name)));

    // Every build sees the library file as it was before the rebuild: the
    // file is replaced once, at the end, not after every instance.
    std::set<ino_t> seen;
    builder.beforeBuild = [&](const Instance&) {
        struct stat status { };
        ::stat(library.c_str(), &status);
        seen.insert(status.st_ino);
    };
    builder.failingNames = { "B" };
    auto result = store->rebuild(store->instances.get());
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(result.rebuilt, (std::vector<Uuid> { made[0].id, made[2].id }));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].first, made[1].id);
    EXPECT_EQ(store->lastError.get(), "B: The original app \u201CB\u201D can\u2019t be found. Is it still installed?");
}

TEST_F(SafetyFixture, an_unreadable_library_is_kept_aside_at_once_and_the_store_says_where)
{
    test::writeFile(library, "{ not json");
    auto store = makeStore();
    EXPECT_TRUE(store->instances.get().empty());
    ASSERT_TRUE(store->lastError.get());
    ASSERT_TRUE(store->libraryFile().keptAsidePath());
    auto aside = *store->libraryFile().keptAsidePath();
    EXPECT_EQ(test::readFile(aside), "{ not json");
    EXPECT_NE(store->lastError.get()->find(aside.string()), std::string::npos);
}

TEST_F(SafetyFixture, a_running_window_follows_changes_other_processes_make)
{
    // A program's main loop, which the watch and the store's results share.
    platform::GLibMainThreadExecutor mainLoop;
    auto window = makeStore(&mainLoop);
    window->watchLibrary();
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    auto following = window->workspaces.observe([&](const auto& list) {
        if (list.size() == 2)
            g_main_loop_quit(loop);
    });
    pid_t child = spawn([&] {
        auto other = makeStore();
        other->addWorkspace("Home");
        other->addWorkspace("Work");
    });
    // A bound on waiting, not a measure: the change arrives in milliseconds.
    guint timeout = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_CONTINUE;
        },
        loop);
    g_main_loop_run(loop);
    g_source_remove(timeout);
    g_main_loop_unref(loop);
    EXPECT_TRUE(exitedCleanly(child));
    ASSERT_EQ(window->workspaces.get().size(), 2u);
    EXPECT_EQ(window->workspaces.get()[1].name, "Work");
}
