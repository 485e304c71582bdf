/*
 * Exercises InstanceStore with test collaborators. A FakeBundleWriter records build folders,
 * sweeps and forgotten ids, and fails for chosen names; a ManualExecutor lets the test decide when
 * worker tasks and main-thread callbacks run. A file-backed defaults store lives in the temporary
 * folder, and a trash callback records removals or refuses them. makeStore can be called again on
 * the same folder, so a fresh store shows what reached Library.json. The cases cover creation,
 * background builds, updates, duplicates, deletion, workspaces, rebuild errors, library caching
 * modes, leftover sweeps, failed saves and notifications.
 */
#include "common/AtomicFile.hpp"
#include "manager/catalogue/BuildError.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <thread>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

using FakeBuilder = test::FakeBundleWriter;

struct StoreFixture : ::testing::Test {
    test::ManualExecutor executor;
    test::TemporaryDirectory folder;
    FakeBuilder builder;
    // This initialiser reads folder, so defaults must stay declared after folder: members are
    // initialised in declaration order.
    platform::FileUserDefaults defaults { folder / "config" / "com.norvane.oskel.plist" };
    std::vector<fs::path> trashed;
    // When set, the trash callback throws a permission-denied filesystem_error instead of removing
    // anything.
    bool trashRefuses = false;

    std::unique_ptr<InstanceStore> makeStore(
        fs::path library = {}, LibraryFile::Keep keep = LibraryFile::Keep::forChanges)
    {
        // With no path given, every store in a test shares one library file, which is what lets a
        // reopened store see earlier changes.
        if (library.empty())
            library = folder / "data" / "Library.json";
        fs::create_directories(library.parent_path());
        // The trash callback both records the path and deletes it, so later existence checks see
        // the bundle gone.
        return std::make_unique<InstanceStore>(InstanceStore::Services { library, builder, defaults,
            [this](const fs::path& item) {
                if (trashRefuses)
                    throw fs::filesystem_error(
                        "Permission denied", item, std::make_error_code(std::errc::permission_denied));
                trashed.push_back(item);
                fs::remove_all(item);
            },
            executor, keep });
    }

    fs::path output()
    {
        // create_directories does nothing for a folder that already exists, so output() can be
        // called any number of times.
        fs::create_directories(folder / "out");
        return folder / "out";
    }

    static Instance appInstance(const std::string& name)
    {
        auto instance = test::sampleApp(name);
        instance.family = AppFamily::chromium;
        // The data path comes from the name and the id, the same rule duplicate is expected to
        // follow.
        instance.dataPath = defaultDataPath(name, instance.id);
        return instance;
    }
};

} // namespace

TEST_F(StoreFixture, creating_without_an_output_folder_raises_and_adds_nothing)
{
    auto store = makeStore();
    try {
        // No outputFolder.use call precedes this, so creation has nowhere to build.
        store->create(appInstance("Mail"));
        FAIL();
    } catch (const BuildError& error) {
        EXPECT_EQ(error.errorCase(), BuildError::Case::noOutputFolder);
        EXPECT_STREQ(error.what(), "Choose a folder for your instances first (Oskel \u25B8 Settings).");
    }
    EXPECT_TRUE(store->instances.get().empty());
    // Neither a record nor a library file results from the failed creation.
    EXPECT_FALSE(fs::exists(folder / "data" / "Library.json"));
}

TEST_F(StoreFixture, create_records_the_bundle_and_persists_across_stores)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto made = store->create(appInstance("Mail"));
    EXPECT_EQ(made.bundlePath, (folder / "out" / "Mail.app").string());
    EXPECT_EQ(made.stubVersion, 9);
    // A second store on the same folder reads both the instance and the output folder back from
    // disk.
    auto reopened = makeStore();
    EXPECT_EQ(reopened->instances.get(), std::vector<Instance> { made });
    EXPECT_EQ(reopened->outputFolder.url.get(), folder / "out");
}

TEST_F(StoreFixture, builds_run_on_the_worker_and_results_reach_the_fields_only_on_the_main_thread)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    std::thread::id builtOn;
    builder.beforeBuild = [&](const Instance&) { builtOn = std::this_thread::get_id(); };
    std::vector<ListChange> changes;
    // The subscription lives only as long as following; observeChanges reports each insertion with
    // its index.
    auto following = store->instances.observeChanges([&](const ListChange& change) { changes.push_back(change); });

    auto made = store->createAsync(appInstance("Mail"));
    // waitForTask lets only the worker part finish; the main-thread continuation stays queued
    // until runPending.
    executor.waitForTask();
    EXPECT_FALSE(made.isDone());
    EXPECT_TRUE(store->instances.get().empty()) << "nothing shows before the main thread takes the result";
    executor.runPending();
    ASSERT_TRUE(made.isDone());
    EXPECT_NE(builtOn, std::this_thread::get_id());
    EXPECT_EQ(store->instances.get(), std::vector<Instance> { made.result() });
    // One insertion at index 0, because the list was empty.
    EXPECT_EQ(changes, (std::vector<ListChange> { { ListChange::Kind::inserted, 0 } }));

    // Other slow work (the installed apps' listing) takes the same worker.
    auto listedOn = store->inBackground<std::thread::id>([] { return std::this_thread::get_id(); });
    // inBackground shares the build worker, so it reports the same thread id as the build.
    EXPECT_EQ(store->wait(listedOn), builtOn);

    // A store closed while a result is on its way drops it; the library has
    // what the worker finished.
    auto late = store->createAsync(appInstance("Late"));
    executor.waitForTask();
    // The store is destroyed after the worker finished but before its continuation runs, so the
    // continuation finds no store.
    store.reset();
    executor.runPending();
    EXPECT_FALSE(late.isDone());
    // Two: Mail and Late. The worker saved Late before the store went away, even though the future
    // never completed.
    EXPECT_EQ(makeStore()->instances.get().size(), 2u);
}

TEST_F(StoreFixture, a_failed_build_leaves_the_catalogue_unchanged)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    builder.failingNames = { "Broken" };
    // The builder throws for this name, and the error reaches the caller unchanged as a
    // BuildError.
    EXPECT_THROW(store->create(appInstance("Broken")), BuildError);
    EXPECT_TRUE(store->instances.get().empty());
}

TEST_F(StoreFixture, update_rebuilds_where_the_bundle_now_is_or_in_the_output_folder_when_it_vanished)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto made = store->create(appInstance("Mail"));

    // The user moved the bundle; its bookmark still resolves.
    fs::create_directories(folder / "moved");
    fs::rename(*made.bundlePath, folder / "moved" / "Mail.app");
    // update finds the bundle through its bookmark, so pointing the bookmark at the new place
    // makes the rebuild happen there.
    made.bundleBookmark = (folder / "moved" / "Mail.app").string();
    store->update(made);
    EXPECT_EQ(builder.builtIn.back(), folder / "moved");

    // Gone entirely: a new bundle goes into the output folder.
    fs::remove_all(folder / "moved");
    // Once the bookmark no longer resolves, the build falls back to the output folder; the record
    // count stays at one.
    store->update(made);
    EXPECT_EQ(builder.builtIn.back(), folder / "out");
    EXPECT_EQ(store->instances.get().size(), 1u);
}

TEST_F(StoreFixture, duplicate_gets_a_new_identity_name_and_data_folder)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto original = store->create(appInstance("Mail"));
    // The copy gets " Copy" appended, a new id, a bundle identifier derived from that id, and a
    // data path and bundle named after the new name.
    auto copy = store->duplicate(original);
    EXPECT_EQ(copy.name, "Mail Copy");
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.bundleIdentifier, makeBundleIdentifier(copy.id));
    EXPECT_EQ(copy.dataPath, defaultDataPath("Mail Copy", copy.id));
    EXPECT_EQ(copy.bundlePath, (folder / "out" / "Mail Copy.app").string());

    Instance web = appInstance("Site");
    web.kind = InstanceKind::web;
    web.dataPath.reset();
    // A web instance without a data path is duplicated without one, rather than getting a default
    // folder.
    EXPECT_FALSE(store->duplicate(web).dataPath);
    // Three: Mail, its copy, and the web copy. The web original was never created, but duplicate
    // still stores the copy.
    EXPECT_EQ(store->instances.get().size(), 3u);
}

TEST_F(StoreFixture, delete_trashes_the_bundle_keeps_the_data_and_tolerates_a_missing_bundle)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto first = store->create(appInstance("Mail"));
    auto second = store->create(appInstance("Notes"));
    test::writeFile(folder / "data-folder" / "keep.txt", "data");
    first.dataPath = (folder / "data-folder").string();

    // Only the bundle goes to the trash; the data folder and its file are left in place.
    store->deleteInstance(first);
    EXPECT_EQ(trashed, std::vector<fs::path> { *first.bundlePath });
    EXPECT_TRUE(fs::exists(folder / "data-folder" / "keep.txt"));

    fs::remove_all(*second.bundlePath);
    // A bundle that is already gone is not passed to the trash and sets no error, yet its record
    // is still removed.
    store->deleteInstance(second);
    EXPECT_EQ(trashed.size(), 1u);
    EXPECT_FALSE(store->lastError.get());
    EXPECT_TRUE(store->instances.get().empty());
    // The builder forgets both ids in deletion order, including the one whose bundle was missing.
    EXPECT_EQ(builder.forgotten, (std::vector<Uuid> { first.id, second.id }));
}

TEST_F(StoreFixture, a_bundle_the_trash_refuses_still_loses_its_record_and_says_why)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto instance = store->create(appInstance("Mail"));
    trashRefuses = true;

    // A trash refusal does not keep the record: it is removed from memory and from disk, and the
    // exception text reaches lastError.
    store->deleteInstance(instance);
    EXPECT_TRUE(store->instances.get().empty());
    ASSERT_TRUE(store->lastError.get());
    EXPECT_NE(store->lastError.get()->find("Permission denied"), std::string::npos);
    EXPECT_TRUE(makeStore()->instances.get().empty());
}

TEST_F(StoreFixture, workspaces_toggle_delete_and_rename)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto mail = store->create(appInstance("Mail"));
    // addWorkspace returns an optional that is empty when the save fails; a new workspace gets the
    // default symbol shown.
    auto work = *store->addWorkspace("Work");
    EXPECT_EQ(work.symbol, "square.stack.3d.up");
    auto builds = builder.builtIn.size();
    auto libraryText = [&] { return test::readFile(folder / "data" / "Library.json"); };

    store->toggleWorkspace(mail.id, work.id);
    EXPECT_EQ(store->instance(mail.id)->workspaceIDs, std::vector<Uuid> { work.id });
    // The expected text fixes the library's JSON layout: " : " between key and value and an
    // eight-space indent for array items.
    EXPECT_NE(libraryText().find("\"workspaceIDs\" : [\n        \"" + work.id.uuidString()), std::string::npos);
    store->toggleWorkspace(mail.id, work.id);
    EXPECT_TRUE(store->instance(mail.id)->workspaceIDs.empty());
    EXPECT_NE(libraryText().find("\"workspaceIDs\" : []"), std::string::npos);
    // Workspace changes only save the library, so the builder's list of build folders does not
    // grow.
    EXPECT_EQ(builder.builtIn.size(), builds) << "membership never rebuilds a bundle";

    store->toggleWorkspace(mail.id, work.id);
    EXPECT_EQ(store->instancesInWorkspace(work.id).size(), 1u);
    // Deleting a workspace also removes it from every member's workspaceIDs, but keeps the
    // instances.
    store->deleteWorkspace(work.id);
    EXPECT_TRUE(store->workspaces.get().empty());
    EXPECT_TRUE(store->instance(mail.id)->workspaceIDs.empty());
    EXPECT_EQ(store->instances.get().size(), 1u);

    // With the file removed, its absence afterwards shows that renaming an unknown id skipped the
    // save.
    fs::remove(folder / "data" / "Library.json");
    store->renameWorkspace(Uuid::random(), "Nothing");
    EXPECT_FALSE(fs::exists(folder / "data" / "Library.json")) << "renaming a missing workspace does not save";
}

TEST_F(StoreFixture, rebuild_collects_one_line_per_failure_and_keeps_lastError_when_all_succeed)
{
    auto store = makeStore();
    store->outputFolder.use(output());
    auto a = store->create(appInstance("A"));
    auto b = store->create(appInstance("B"));
    auto c = store->create(appInstance("C"));
    // Rebuilding an empty list sets no error.
    store->rebuild({});
    EXPECT_FALSE(store->lastError.get());
    builder.failingNames = { "A", "C" };
    store->rebuild(store->instances.get());
    // Each failure becomes "Name: message", and the lines are joined with newlines in instance
    // order, with no trailing newline.
    EXPECT_EQ(store->lastError.get(),
        "A: The original app \u201CA\u201D can\u2019t be found. Is it still installed?\n"
        "C: The original app \u201CC\u201D can\u2019t be found. Is it still installed?");
    builder.failingNames.clear();
    store->rebuild({ b });
    // A fully successful rebuild does not clear an earlier message.
    EXPECT_TRUE(store->lastError.get()) << "success leaves the old message";
}

TEST_F(StoreFixture, a_store_that_keeps_less_of_the_library_still_changes_what_is_on_disk)
{
    // Without the kept copy a change decodes the file again; every change
    // must land all the same, the second of two in a row included.
    auto first = makeStore();
    first->outputFolder.use(output());
    first->create(appInstance("A"));
    // Each pass uses a store that keeps less of the decoded library; the first store reloads to
    // see what the other saved. The workspace and membership checks read the last entry because
    // workspaces pile up across the two passes.
    for (auto keep : { LibraryFile::Keep::nothing, LibraryFile::Keep::forOneChange }) {
        auto other = makeStore({}, keep);
        auto workspace = other->addWorkspace("W");
        ASSERT_TRUE(workspace);
        other->toggleWorkspace(other->instances.get()[0].id, workspace->id);
        first->reload();
        EXPECT_EQ(first->workspaces.get().back().id, workspace->id);
        EXPECT_EQ(first->instances.get()[0].workspaceIDs.back(), workspace->id);
    }
}

TEST_F(StoreFixture, what_killed_builds_left_is_swept_once_per_change_that_builds)
{
    // Once per hold of the lock, before its first build: a sweep per bundle
    // read the desktop's folders once per instance.
    auto store = makeStore();
    store->outputFolder.use(output());
    for (const char* name : { "A", "B", "C" })
        store->create(appInstance(name));
    // Three separate creations take the lock three times and sweep once each.
    EXPECT_EQ(builder.leftoverSweeps, 3);
    store->rebuild(store->instances.get());
    // Rebuilding three instances under one hold sweeps once, taking the count from three to four.
    EXPECT_EQ(builder.leftoverSweeps, 4);
    store->addWorkspace("W");
    // Adding a workspace builds nothing, so it does not sweep.
    EXPECT_EQ(builder.leftoverSweeps, 4);
}

TEST_F(StoreFixture, a_save_that_fails_shows_nothing_unsaved_and_a_failed_creation_leaves_no_bundle)
{
    // The library is a link to a place that cannot be written (below a file).
    test::writeFile(folder / "blocker", "a file where a folder should be");
    fs::create_directories(folder / "data");
    // The link points beneath a regular file, so any attempt to write the library fails.
    fs::create_symlink(folder / "blocker" / "Library.json", folder / "data" / "Library.json");
    auto store = makeStore();
    store->outputFolder.use(output());

    auto instance = appInstance("Mail");
    try {
        // The build itself succeeds; only the save after it fails, and that failure surfaces as a
        // FileError.
        store->create(instance);
        FAIL() << "a creation whose save fails must raise";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("\u201CLibrary.json\u201D couldn\u2019t be saved"), std::string::npos);
    }
    EXPECT_TRUE(store->instances.get().empty());
    // The already-built bundle is removed again, so a failed save leaves no orphan on disk.
    EXPECT_FALSE(fs::exists(folder / "out" / "Mail.app"));
    EXPECT_EQ(builder.forgotten, std::vector<Uuid> { instance.id }) << "its menu entry goes too";

    // A change without a dialog reports the failure and returns nothing unsaved.
    EXPECT_FALSE(store->addWorkspace("Work"));
    EXPECT_TRUE(store->workspaces.get().empty());
    ASSERT_TRUE(store->lastError.get());
    EXPECT_NE(store->lastError.get()->find("couldn\u2019t be saved"), std::string::npos);
}

TEST_F(StoreFixture, fields_notify_only_when_their_value_changes_and_names_are_repaired_on_load)
{
    // The stored name has a leading space, a right-to-left mark and a trailing space, all of which
    // are stripped on load, leaving "Mail".
    test::writeFile(folder / "data" / "Library.json", encodeLibrary(Library { { appInstance(" \u200FMail ") }, {} }));
    auto store = makeStore();
    EXPECT_EQ(store->instances.get()[0].name, "Mail");
    EXPECT_EQ(store->instances.get()[0].stubVersion, 0);
    // The alert's field changes once for two equal failures; the event is
    // told both.
    std::vector<std::optional<std::string>> fieldValues;
    std::vector<std::string> events;
    auto field = store->lastError.observe([&](const auto& value) { fieldValues.push_back(value); });
    auto failures = store->errors.observe([&](const std::string& message) { events.push_back(message); });
    // Reporting the same message twice notifies the lastError field once, because the value did
    // not change, while the errors event fires for both reports.
    store->reportError("one");
    store->reportError("one");
    store->clearLastError();
    EXPECT_EQ(fieldValues, (std::vector<std::optional<std::string>> { "one", std::nullopt }));
    EXPECT_EQ(events, (std::vector<std::string> { "one", "one" }));
}
