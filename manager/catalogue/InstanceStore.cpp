/*
 * Keeps the instance library as observable lists on the main thread and makes every change on a
 * background worker under the library's file lock. Each change re-reads the file under the lock
 * (readUnderLock), which also repairs names and ids and finishes any change a dead process left in
 * m_journal, then applies its edit and saves. Changes that build bundles write journal notes
 * before building and clear them only after the library is saved. Worker results come back through
 * deliver, which publishes the library and reports notices as one error; each blocking method
 * waits on its Async form.
 */
#include "InstanceStore.hpp"

#include "BuildError.hpp"
#include "BundleOwnership.hpp"
#include "common/AtomicFile.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <unordered_map>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    const std::string lockFailure = "The library couldn\u2019t be saved";

    // An edit made on the record as this process last saw it, applied to the
    // record as it is on disk now: the fields the edit changed take its
    // values, every other field keeps what another process may have written
    // in the meantime (a workspace membership, say).
    Instance applyEdit(const Instance& seen, const Instance& edited, Instance current)
    {
// A field counts as edited when it differs from the seen record, compared with == only. A field
// the edit left alone keeps current's value even if this process saw another: if this process
// renamed the record while another added a workspace, the result has both.
#define OSKEL_TAKE_EDITED(field)                                                                                       \
    if (!(edited.field == seen.field))                                                                                 \
        current.field = edited.field;
        // id is not in the list, so the result always keeps current's id.
        OSKEL_TAKE_EDITED(kind)
        OSKEL_TAKE_EDITED(family)
        OSKEL_TAKE_EDITED(name)
        OSKEL_TAKE_EDITED(bundleIdentifier)
        OSKEL_TAKE_EDITED(targetBundleID)
        OSKEL_TAKE_EDITED(targetPath)
        OSKEL_TAKE_EDITED(targetName)
        OSKEL_TAKE_EDITED(url)
        OSKEL_TAKE_EDITED(arguments)
        OSKEL_TAKE_EDITED(environment)
        OSKEL_TAKE_EDITED(dataPath)
        OSKEL_TAKE_EDITED(strategy)
        OSKEL_TAKE_EDITED(launchMode)
        OSKEL_TAKE_EDITED(appearance)
        OSKEL_TAKE_EDITED(language)
        OSKEL_TAKE_EDITED(homeLinks)
        OSKEL_TAKE_EDITED(icon)
        OSKEL_TAKE_EDITED(workspaceIDs)
        OSKEL_TAKE_EDITED(stubVersion)
        OSKEL_TAKE_EDITED(createdAt)
        OSKEL_TAKE_EDITED(bundlePath)
        OSKEL_TAKE_EDITED(bundleBookmark)
#undef OSKEL_TAKE_EDITED
        return current;
    }

    std::vector<Instance>::iterator findRecord(std::vector<Instance>& list, const Uuid& id)
    {
        // Linear search; the first record with the id is returned.
        return std::find_if(list.begin(), list.end(), [&](const Instance& item) { return item.id == id; });
    }

    std::string leftAlone(const std::string& path, const Instance& instance, const char* consequence)
    {
        return "\u201C" + path + "\u201D doesn\u2019t hold the bundle of \u201C" + instance.name
            + "\u201D, so Oskel left it alone" + consequence;
    }

    // The record an interrupted change was about, for removing its traces
    // when the library never got it.
    Instance shellOf(const PendingBundleChange& change)
    {
        // Only id, kind and bundleIdentifier are set; every other field keeps its default.
        Instance instance;
        instance.id = change.id;
        instance.kind = change.kind;
        instance.bundleIdentifier = change.bundleIdentifier;
        return instance;
    }

} // namespace

InstanceStore::InstanceStore(Services services)
    : outputFolder(services.defaults)
    , m_services(std::move(services))
    , m_file(m_services.libraryPath)
    , m_journal(m_file.journalPath())
{
    // Read here, before the worker exists, so that the store shows the
    // library from the start.
    WorkerOutcome first;
    // This first read runs on the calling thread and may take the lock to repair the file.
    first.library = readLibrary(first.notices);
    deliver(std::move(first));
    // Made after the first delivery, so that delivery never goes through the executor.
    m_worker = std::make_unique<BackgroundWorker>(m_services.executor);
}

InstanceStore::~InstanceStore()
{
    // The job under way finishes before anything it uses goes.
    m_worker.reset();
}

void InstanceStore::trackRunning(RunServices services)
{
    // Later calls do nothing; the services given first stay.
    if (m_running)
        return;
    m_running = std::make_unique<RunState>(*this, services);
    m_running->start();
}

void InstanceStore::launch(const Instance& instance)
{
    // Before trackRunning, launch, quit and refreshRunning do nothing.
    if (m_running)
        m_running->launch(instance);
}

void InstanceStore::quit(const Instance& instance)
{
    if (m_running)
        m_running->quit(instance);
}

std::vector<platform::RunningApplication> InstanceStore::runningApplications(const Instance& instance) const
{
    return m_running ? m_running->runningApplications(instance) : std::vector<platform::RunningApplication> {};
}

void InstanceStore::refreshRunning()
{
    if (m_running)
        m_running->refreshRunning();
}

void InstanceStore::reportError(const std::string& message)
{
    // lastError is set before errors is emitted, so listeners to errors can already read it.
    lastError.set(message);
    errors.emit(message);
}

void InstanceStore::clearLastError() { lastError.set(std::nullopt); }

void InstanceStore::deliver(WorkerOutcome outcome)
{
    // An outcome without a library, as after a failed lock or save in a change, leaves the
    // published lists as they were.
    if (outcome.library)
        publish(std::move(*outcome.library));
    if (!outcome.notices.empty())
        reportError(joinTexts(outcome.notices, "\n"));
}

Library InstanceStore::readLibrary(std::vector<std::string>& notices)
{
    Library library = m_file.load(m_services.keep);
    // These repairs change only the copy in memory; the file gets them with the next saved change.
    repairNames(library.instances);
    giveRepeatedIdsNewOnes(library.instances);
    if (m_file.loadProblem() || m_journal.exists()) {
        // A file to keep aside, or a change some process left half-done. A
        // writer that still holds the lock finishes its own change, so only a
        // free lock means there is something to repair.
        try {
            // When tryLock gives nothing, another writer holds the lock; a lock taken here is
            // released as soon as the re-read is done.
            if (auto lock = FileLock::tryLock(m_file.lockPath(), lockFailure))
                library = readUnderLock(notices);
        } catch (const FileError& error) {
            notices.push_back(error.what());
        }
        // A load problem is reported here only when no other notice was given, as when another
        // writer held the lock.
        if (notices.empty() && m_file.loadProblem())
            notices.push_back("The library couldn\u2019t be read (" + *m_file.loadProblem() + ").");
    }
    return library;
}

Operation<bool> InstanceStore::reloadAsync()
{
    return onWorker<bool>([this](WorkerOutcome& outcome) {
        outcome.library = readLibrary(outcome.notices);
        return true;
    });
}

// Blocks the calling thread until the worker has reloaded.
void InstanceStore::reload() { wait(reloadAsync()); }

void InstanceStore::watchLibrary()
{
    // Reloads without waiting: the watch calls on the main loop.
    m_watch = platform::watchFile(m_file.path(), [this] { (void)reloadAsync(); });
}

Library InstanceStore::readUnderLock(std::vector<std::string>& notices)
{
    Library library = m_file.readForChange();
    // Only a file that was actually kept aside gets this notice.
    if (m_file.loadProblem() && m_file.keptAsidePath())
        notices.push_back("The library couldn\u2019t be read (" + *m_file.loadProblem()
            + "). It was kept aside as \u201C" + m_file.keptAsidePath()->string()
            + "\u201D, and Oskel goes on with an empty library.");
    repairNames(library.instances);
    giveRepeatedIdsNewOnes(library.instances);
    if (m_journal.exists()) {
        // The file is written only when recovery changed a record; if the write throws, the
        // journal is not cleared and the next locked read tries again.
        if (recoverInterruptedChanges(library, notices))
            m_file.write(library);
        m_journal.clear();
    }
    return library;
}

bool InstanceStore::recoverInterruptedChanges(Library& library, std::vector<std::string>& notices)
{
    bool changed = false;
    // A note does nothing when the record's presence already shows its outcome: a create whose
    // record was saved, an update or remove whose record is gone.
    for (const auto& note : m_journal.read()) {
        auto found = findRecord(library.instances, note.id);
        switch (note.operation) {
        case PendingBundleChange::Operation::create:
            // Saved before the process died: the record owns its bundle.
            if (found != library.instances.end())
                break;
            // With the build folder known, bundles carrying the new id there are removed too;
            // without it only the traces outside bundles go.
            if (note.folder)
                undoCreation(shellOf(note), *note.folder);
            else
                m_services.builder.removeInstanceTraces(shellOf(note));
            break;
        case PendingBundleChange::Operation::update: {
            if (found == library.instances.end())
                break;
            Instance& record = *found;
            // Whatever the build got to, the bundle may be half old and half
            // new: marked outdated, it is rewritten at the next rebuild.
            if (record.bundlePath && holdsOwnBundle(*record.bundlePath, record)) {
                // changed is set only if the record was not already outdated, so a recovery that
                // finds nothing new saves nothing.
                changed |= record.stubVersion != 0;
                record.stubVersion = 0;
            } else {
                // Renamed, or written anew, before the record was saved.
                std::vector<fs::path> folders;
                // The build folder is searched before the previous bundle's folder; the first
                // folder holding a bundle with the id wins, and its first such bundle is taken.
                if (note.folder)
                    folders.push_back(*note.folder);
                if (note.previousPath)
                    folders.push_back(note.previousPath->parent_path());
                for (const auto& folder : folders) {
                    auto own = ownBundlesIn(folder, record.id);
                    if (own.empty())
                        continue;
                    record.bundlePath = own.front().string();
                    record.bundleBookmark = own.front().string();
                    record.stubVersion = 0;
                    changed = true;
                    break;
                }
            }
            // Leftovers of the killed build are removed whether or not the bundle was found.
            if (note.folder)
                m_services.builder.removeUnfinishedBuilds(record, *note.folder);
            break;
        }
        case PendingBundleChange::Operation::remove:
            // The user asked for the deletion: it is finished.
            if (found == library.instances.end())
                break;
            if (found->bundlePath && holdsOwnBundle(*found->bundlePath, *found)) {
                try {
                    // A Trash failure becomes a notice; the record is still erased below.
                    m_services.moveToTrash(*found->bundlePath);
                } catch (const std::exception& failure) {
                    notices.push_back(failure.what());
                }
            }
            m_services.builder.removeInstanceTraces(*found);
            library.instances.erase(found);
            changed = true;
            break;
        }
    }
    return changed;
}

void InstanceStore::undoCreation(const Instance& instance, const fs::path& folder)
{
    m_services.builder.removeUnfinishedBuilds(instance, folder);
    // The id is new, so a bundle that carries it was made by this creation.
    for (const auto& bundle : ownBundlesIn(folder, instance.id)) {
        std::error_code ignored;
        // Failures to delete are ignored through the error code.
        fs::remove_all(bundle, ignored);
    }
    m_services.builder.removeInstanceTraces(instance);
}

void InstanceStore::publish(Library library)
{
    instances.set(std::move(library.instances));
    workspaces.set(std::move(library.workspaces));
}

// One change to the library under its lock, on the worker. A failure to lock
// or save becomes a notice; the operation's result says whether it was saved.
template <typename Change> Operation<bool> InstanceStore::change(Change apply)
{
    return onWorker<bool>([this, apply = std::move(apply)](WorkerOutcome& outcome) mutable {
        try {
            auto lock = lockLibrary();
            Library library = readUnderLock(outcome.notices);
            bool changed = apply(library, outcome.notices);
            // Nothing is written when the edit reports no change, and the journal is then left as
            // it is.
            if (changed) {
                m_file.write(library);
                // Cleared only after the save, so journal notes the edit wrote survive a failed
                // write for the next reader to recover.
                m_journal.clear();
            }
            // Set even when nothing changed, so the re-read library, with other processes'
            // changes, is published.
            outcome.library = std::move(library);
            return changed;
        } catch (const FileError& error) {
            outcome.notices.push_back(error.what());
            return false;
        }
    });
}

namespace {

    // The bookmark is the bundle's path; a bundle the user moved is found
    // there and rebuilt where it now is. Only a folder that holds this
    // instance's own bundle counts: a path someone wrote into the library
    // never decides where bundles are written.
    fs::path buildFolderOf(const Instance& instance, const std::optional<fs::path>& outputFolder)
    {
        // The bookmark decides only when it points at this instance's own bundle; otherwise the
        // output folder is used, and with neither the build fails before anything is recorded.
        if (instance.bundleBookmark && !instance.bundleBookmark->empty()) {
            fs::path bundle(*instance.bundleBookmark);
            if (holdsOwnBundle(bundle, instance))
                return bundle.parent_path();
        }
        if (outputFolder)
            return *outputFolder;
        throw BuildError::noOutputFolder();
    }

} // namespace

std::filesystem::path InstanceStore::buildFolder(const Instance& instance) const
{
    // Reads the output folder setting as it is now, on the calling thread.
    return buildFolderOf(instance, outputFolder.url.get());
}

FileLock InstanceStore::lockLibrary()
{
    auto lock = m_file.lock();
    // Each new hold of the lock clears the flag, so buildAndRecord sweeps registration leftovers
    // again at its first build under that hold.
    m_leftoversSwept = false;
    return lock;
}

Instance InstanceStore::buildAndRecord(Instance instance, const std::optional<fs::path>& outputFolder,
    PendingBundleChange::Operation operation, std::vector<std::string>& notices,
    std::vector<PendingBundleChange>* journal)
{
    if (!m_leftoversSwept) {
        m_services.builder.removeRegistrationLeftovers();
        m_leftoversSwept = true;
    }
    // Only a bundle path that exists yet fails the ownership check is dropped, with a notice; a
    // path to nothing is kept.
    if (instance.bundlePath && !instance.bundlePath->empty() && itemExists(*instance.bundlePath)
        && !holdsOwnBundle(*instance.bundlePath, instance)) {
        notices.push_back(leftAlone(*instance.bundlePath, instance, " and wrote a new bundle."));
        instance.bundlePath.reset();
        instance.bundleBookmark.reset();
    }
    // Throws noOutputFolder before any note is recorded.
    auto folder = buildFolderOf(instance, outputFolder);
    PendingBundleChange note { operation, instance.id, instance.bundleIdentifier, instance.kind, folder,
        instance.bundlePath ? std::optional<fs::path>(*instance.bundlePath) : std::nullopt };
    // A caller passing journal has already written the notes for its whole run; this note is only
    // collected and the journal file isn't touched.
    if (journal)
        journal->push_back(std::move(note));
    else
        m_journal.write({ note });
    fs::path bundle;
    try {
        bundle = m_services.builder.build(instance, folder);
    } catch (...) {
        // A failed creation removes what the build left; the error still reaches the caller.
        if (operation == PendingBundleChange::Operation::create)
            undoCreation(instance, folder);
        throw;
    }
    // Path and bookmark both become the bundle's path, and the current stubVersion makes the
    // record no longer outdated.
    instance.bundlePath = bundle.string();
    instance.bundleBookmark = bundle.string();
    instance.stubVersion = currentStubVersion;
    return instance;
}

Operation<Instance> InstanceStore::createAsync(Instance instance)
{
    // The output folder is read when the call is made, on the calling thread, not on the worker.
    return onWorker<Instance>([this, instance = std::move(instance), output = outputFolder.url.get()](
                                  WorkerOutcome& outcome) mutable {
        auto lock = lockLibrary();
        Library library = readUnderLock(outcome.notices);
        // Ids are unique: a record that repeats one gets its own, so that
        // undoing a failed creation can never touch another instance's bundle.
        if (findRecord(library.instances, instance.id) != library.instances.end()) {
            instance.id = Uuid::random();
            instance.bundleIdentifier = makeBundleIdentifier(instance.id);
        }
        Instance made;
        try {
            // made stays empty when the build throws (buildAndRecord has undone it), so the catch
            // below undoes only a bundle built before a failed save.
            made = buildAndRecord(std::move(instance), output, PendingBundleChange::Operation::create, outcome.notices);
            library.instances.push_back(made);
            m_file.write(library);
        } catch (...) {
            // Nothing of a creation that did not reach the library stays.
            if (made.bundlePath)
                undoCreation(made, fs::path(*made.bundlePath).parent_path());
            // The journal is cleared because the creation has already been undone here.
            m_journal.clear();
            throw;
        }
        m_journal.clear();
        outcome.library = std::move(library);
        return made;
    });
}

Instance InstanceStore::create(Instance instance) { return wait(createAsync(std::move(instance))); }

Operation<bool> InstanceStore::updateAsync(Instance edited)
{
    // The record as this process last saw it, taken now on the main thread.
    auto seen = instance(edited.id);
    return onWorker<bool>([this, edited = std::move(edited), seen = std::move(seen), output = outputFolder.url.get()](
                              WorkerOutcome& outcome) {
        auto lock = lockLibrary();
        Library library = readUnderLock(outcome.notices);
        auto found = findRecord(library.instances, edited.id);
        if (found == library.instances.end()) {
            outcome.library = std::move(library);
            // The record is gone, so the notices from the re-read are dropped and nothing is
            // saved.
            outcome.notices.clear();
            return false;
        }
        // A record this process has not seen yet (another process made it
        // since the last reload) has nothing to compare with: the edit
        // replaces it.
        Instance target = seen ? applyEdit(*seen, edited, *found) : edited;
        try {
            *found = buildAndRecord(std::move(target), output, PendingBundleChange::Operation::update, outcome.notices);
        } catch (...) {
            // The builder put the bundle back as it was.
            m_journal.clear();
            throw;
        }
        // A failed write leaves the journal, so the next change (in any
        // process) records where the rebuilt bundle now is.
        m_file.write(library);
        m_journal.clear();
        outcome.library = std::move(library);
        return true;
    });
}

void InstanceStore::update(Instance instance) { wait(updateAsync(std::move(instance))); }

Operation<Instance> InstanceStore::duplicateAsync(const Instance& source)
{
    Instance copy = source;
    // The copy gets a new id and bundle identifier and no bundle, so createAsync builds a bundle
    // of its own; "Work" becomes "Work Copy".
    copy.id = Uuid::random();
    copy.bundleIdentifier = makeBundleIdentifier(copy.id);
    copy.name = source.name + " Copy";
    copy.bundlePath.reset();
    copy.bundleBookmark.reset();
    copy.createdAt = Date::now();
    // Only an app copy whose source had a data folder gets its own; any other copy keeps the
    // source's dataPath.
    if (source.kind == InstanceKind::app && source.dataPath)
        copy.dataPath = defaultDataPath(copy.name, copy.id);
    return createAsync(std::move(copy));
}

Instance InstanceStore::duplicate(const Instance& source) { return wait(duplicateAsync(source)); }

Operation<bool> InstanceStore::deleteInstanceAsync(const Instance& instance)
{
    return change([this, id = instance.id](Library& library, std::vector<std::string>& notices) {
        auto found = findRecord(library.instances, id);
        if (found == library.instances.end())
            return false;
        Instance current = *found;
        // The note is written before the Trash move, so if the process dies here the next locked
        // read finishes the deletion.
        m_journal.write({ { PendingBundleChange::Operation::remove, current.id, current.bundleIdentifier, current.kind,
            std::nullopt, current.bundlePath ? std::optional<fs::path>(*current.bundlePath) : std::nullopt } });
        // A bundle path to nothing skips the Trash; the traces outside the bundle are still
        // removed.
        if (current.bundlePath && itemExists(*current.bundlePath)) {
            if (!holdsOwnBundle(*current.bundlePath, current))
                notices.push_back(leftAlone(*current.bundlePath, current, "."));
            else {
                // Whatever the Trash reports, the record still goes: the user
                // asked to delete it and sees why the bundle stayed.
                try {
                    m_services.moveToTrash(*current.bundlePath);
                } catch (const std::exception& failure) {
                    notices.push_back(failure.what());
                }
            }
        }
        m_services.builder.removeInstanceTraces(current);
        // Every record with the id goes, not just the one found.
        std::erase_if(library.instances, [&](const Instance& item) { return item.id == current.id; });
        return true;
    });
}

void InstanceStore::deleteInstance(const Instance& instance) { wait(deleteInstanceAsync(instance)); }

Operation<InstanceStore::RebuildResult> InstanceStore::rebuildAsync(const std::vector<Instance>& list)
{
    // Only ids are kept: the worker rebuilds the records as they are on disk, not these copies.
    std::vector<Uuid> ids;
    ids.reserve(list.size());
    for (const auto& item : list)
        ids.push_back(item.id);
    // Shared so that the worker's edit and the continuation below both see them.
    auto result = std::make_shared<RebuildResult>();
    auto written = std::make_shared<std::vector<Uuid>>();
    auto saving = change([this, ids = std::move(ids), output = outputFolder.url.get(), result, written](
                             Library& library, std::vector<std::string>& notices) {
        std::unordered_map<Uuid, std::size_t> positions;
        positions.reserve(library.instances.size());
        for (std::size_t index = 0; index < library.instances.size(); ++index)
            positions.emplace(library.instances[index].id, index);

        // One note for the whole run, and one save at its end.
        std::vector<PendingBundleChange> notes;
        std::vector<std::size_t> targets;
        for (const auto& id : ids) {
            auto position = positions.find(id);
            if (position == positions.end())
                continue; // deleted by another process meanwhile
            const Instance& current = library.instances[position->second];
            std::optional<fs::path> folder;
            try {
                // With no folder the note records none; the build below then fails with
                // noOutputFolder and is listed as failed.
                folder = buildFolderOf(current, output);
            } catch (const BuildError&) {
            }
            notes.push_back(
                { PendingBundleChange::Operation::update, current.id, current.bundleIdentifier, current.kind, folder,
                    current.bundlePath ? std::optional<fs::path>(*current.bundlePath) : std::nullopt });
            targets.push_back(position->second);
        }
        if (targets.empty())
            return false;
        // One journal write covers every target before the first build; buildAndRecord's own notes
        // go to ignored.
        m_journal.write(notes);
        std::vector<PendingBundleChange> ignored;
        for (auto index : targets) {
            Instance& record = library.instances[index];
            try {
                // A failed build leaves the record as it was, and the run goes on with the next
                // one.
                record = buildAndRecord(record, output, PendingBundleChange::Operation::update, notices, &ignored);
                written->push_back(record.id);
            } catch (const std::exception& error) {
                notices.push_back(record.name + ": " + error.what());
                result->failed.emplace_back(record.id, error.what());
            }
        }
        // True even when every build failed, so the re-read library is saved and the journal
        // cleared.
        return true;
    });
    Operation<RebuildResult> rebuilt;
    saving.whenDone([rebuilt, result, written](const Operation<bool>& done) {
        // A thrown failure of the change fails the rebuild; failures of single builds are in
        // result->failed either way.
        if (done.failure())
            return rebuilt.fail(done.failure());
        // Only what reached the library counts as rebuilt.
        if (done.result())
            result->rebuilt = std::move(*written);
        rebuilt.finish(std::move(*result));
    });
    return rebuilt;
}

InstanceStore::RebuildResult InstanceStore::rebuild(const std::vector<Instance>& list)
{
    return wait(rebuildAsync(list));
}

Operation<bool> InstanceStore::storeWithoutRebuildAsync(const Instance& edited)
{
    // seen is taken on the calling thread at call time; nothing is built and no journal note is
    // written.
    return change([seen = instance(edited.id), edited](Library& library, std::vector<std::string>&) {
        auto found = findRecord(library.instances, edited.id);
        if (found == library.instances.end())
            return false;
        *found = seen ? applyEdit(*seen, edited, *found) : edited;
        return true;
    });
}

void InstanceStore::storeWithoutRebuild(const Instance& edited) { wait(storeWithoutRebuildAsync(edited)); }

std::optional<Instance> InstanceStore::instance(const Uuid& id) const
{
    // Searches the published list, not the file.
    for (const auto& item : instances.get())
        if (item.id == id)
            return item;
    return std::nullopt;
}

std::vector<Instance> InstanceStore::outdatedInstances() const
{
    std::vector<Instance> outdated;
    // Keeps the published order.
    std::copy_if(instances.get().begin(), instances.get().end(), std::back_inserter(outdated), isOutdated);
    return outdated;
}

std::vector<Instance> InstanceStore::instancesInWorkspace(const Uuid& workspaceID) const
{
    std::vector<Instance> members;
    for (const auto& item : instances.get())
        if (std::find(item.workspaceIDs.begin(), item.workspaceIDs.end(), workspaceID) != item.workspaceIDs.end())
            members.push_back(item);
    return members;
}

Operation<std::optional<Workspace>> InstanceStore::addWorkspaceAsync(const std::string& name)
{
    // The id is made before the change so that the returned workspace is the one saved.
    Workspace workspace = Workspace::make(name);
    auto saving = change([workspace](Library& library, std::vector<std::string>&) {
        library.workspaces.push_back(workspace);
        return true;
    });
    Operation<std::optional<Workspace>> added;
    saving.whenDone([added, workspace](const Operation<bool>& done) {
        if (done.failure())
            return added.fail(done.failure());
        // nullopt when the change didn't save, as after a failed lock or write.
        added.finish(done.result() ? std::optional(workspace) : std::nullopt);
    });
    return added;
}

std::optional<Workspace> InstanceStore::addWorkspace(const std::string& name) { return wait(addWorkspaceAsync(name)); }

Operation<bool> InstanceStore::renameWorkspaceAsync(const Uuid& id, const std::string& name)
{
    return change([id, name](Library& library, std::vector<std::string>&) {
        auto found = std::find_if(
            library.workspaces.begin(), library.workspaces.end(), [&](const Workspace& item) { return item.id == id; });
        // An unknown id saves nothing.
        if (found == library.workspaces.end())
            return false;
        found->name = name;
        return true;
    });
}

void InstanceStore::renameWorkspace(const Uuid& id, const std::string& name) { wait(renameWorkspaceAsync(id, name)); }

Operation<bool> InstanceStore::deleteWorkspaceAsync(const Uuid& id)
{
    return change([id](Library& library, std::vector<std::string>&) {
        // Returns true even for an unknown id, so the library is always saved; memberships of the
        // id are dropped from every instance.
        std::erase_if(library.workspaces, [&](const Workspace& item) { return item.id == id; });
        for (auto& item : library.instances)
            std::erase(item.workspaceIDs, id);
        return true;
    });
}

void InstanceStore::deleteWorkspace(const Uuid& id) { wait(deleteWorkspaceAsync(id)); }

Operation<bool> InstanceStore::toggleWorkspaceAsync(const Uuid& instanceID, const Uuid& workspaceID)
{
    return change([instanceID, workspaceID](Library& library, std::vector<std::string>&) {
        auto found = findRecord(library.instances, instanceID);
        if (found == library.instances.end())
            return false;
        auto& members = found->workspaceIDs;
        auto position = std::find(members.begin(), members.end(), workspaceID);
        // Present: its first entry is removed; absent: it is appended.
        if (position != members.end())
            members.erase(position);
        else
            members.push_back(workspaceID);
        return true;
    });
}

void InstanceStore::toggleWorkspace(const Uuid& instanceID, const Uuid& workspaceID)
{
    wait(toggleWorkspaceAsync(instanceID, workspaceID));
}

} // namespace oskel
