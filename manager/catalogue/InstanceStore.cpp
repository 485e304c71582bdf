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
#define OSKEL_TAKE_EDITED(field)                                                                                       \
    if (!(edited.field == seen.field))                                                                                 \
        current.field = edited.field;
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
    load();
}

InstanceStore::~InstanceStore() = default;

void InstanceStore::trackRunning(RunServices services)
{
    if (m_running)
        return;
    m_running = std::make_unique<RunState>(*this, services);
    m_running->start();
}

void InstanceStore::launch(const Instance& instance)
{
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

void InstanceStore::load()
{
    m_notices.clear();
    Library library = m_file.load();
    repairNames(library.instances);
    giveRepeatedIdsNewOnes(library.instances);
    if (m_file.loadProblem() || m_journal.exists()) {
        // A file to keep aside, or a change some process left half-done. A
        // writer that still holds the lock finishes its own change, so only a
        // free lock means there is something to repair.
        try {
            if (auto lock = FileLock::tryLock(m_file.lockPath(), lockFailure))
                library = readUnderLock();
        } catch (const FileError& error) {
            m_notices.push_back(error.what());
        }
        if (m_notices.empty() && m_file.loadProblem())
            m_notices.push_back("The library couldn\u2019t be read (" + *m_file.loadProblem() + ").");
    }
    publish(std::move(library));
    reportNotices();
}

void InstanceStore::reload() { load(); }

void InstanceStore::watchLibrary()
{
    m_watch = platform::watchFile(m_file.path(), [this] { reload(); });
}

Library InstanceStore::readUnderLock()
{
    Library library = m_file.readForChange();
    if (m_file.loadProblem() && m_file.keptAsidePath())
        m_notices.push_back("The library couldn\u2019t be read (" + *m_file.loadProblem()
            + "). It was kept aside as \u201C" + m_file.keptAsidePath()->string()
            + "\u201D, and Oskel goes on with an empty library.");
    repairNames(library.instances);
    giveRepeatedIdsNewOnes(library.instances);
    if (m_journal.exists()) {
        if (recoverInterruptedChanges(library))
            m_file.write(library);
        m_journal.clear();
    }
    return library;
}

bool InstanceStore::recoverInterruptedChanges(Library& library)
{
    bool changed = false;
    for (const auto& note : m_journal.read()) {
        auto found = findRecord(library.instances, note.id);
        switch (note.operation) {
        case PendingBundleChange::Operation::create:
            // Saved before the process died: the record owns its bundle.
            if (found != library.instances.end())
                break;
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
                changed |= record.stubVersion != 0;
                record.stubVersion = 0;
            } else {
                // Renamed, or written anew, before the record was saved.
                std::vector<fs::path> folders;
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
                    m_services.moveToTrash(*found->bundlePath);
                } catch (const std::exception& failure) {
                    m_notices.push_back(failure.what());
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
        fs::remove_all(bundle, ignored);
    }
    m_services.builder.removeInstanceTraces(instance);
}

void InstanceStore::publish(Library library)
{
    instances.set(std::move(library.instances));
    workspaces.set(std::move(library.workspaces));
}

void InstanceStore::reportNotices()
{
    if (!m_notices.empty())
        lastError.set(joinTexts(m_notices, "\n"));
    m_notices.clear();
}

void InstanceStore::commit(Library library)
{
    m_file.write(library);
    m_journal.clear();
    publish(std::move(library));
}

template <typename Change> bool InstanceStore::change(Change&& apply)
{
    m_notices.clear();
    bool saved = false;
    try {
        auto lock = m_file.lock();
        Library library = readUnderLock();
        if (apply(library)) {
            commit(std::move(library));
            saved = true;
        } else
            publish(std::move(library));
    } catch (const FileError& error) {
        m_notices.push_back(error.what());
    }
    reportNotices();
    return saved;
}

std::filesystem::path InstanceStore::buildFolder(const Instance& instance) const
{
    // The bookmark is the bundle's path; a bundle the user moved is found
    // there and rebuilt where it now is. Only a folder that holds this
    // instance's own bundle counts: a path someone wrote into the library
    // never decides where bundles are written.
    if (instance.bundleBookmark && !instance.bundleBookmark->empty()) {
        fs::path bundle(*instance.bundleBookmark);
        if (holdsOwnBundle(bundle, instance))
            return bundle.parent_path();
    }
    if (outputFolder.url.get())
        return *outputFolder.url.get();
    throw BuildError::noOutputFolder();
}

Instance InstanceStore::buildAndRecord(
    Instance instance, PendingBundleChange::Operation operation, std::vector<PendingBundleChange>* journal)
{
    if (instance.bundlePath && !instance.bundlePath->empty() && itemExists(*instance.bundlePath)
        && !holdsOwnBundle(*instance.bundlePath, instance)) {
        m_notices.push_back(leftAlone(*instance.bundlePath, instance, " and wrote a new bundle."));
        instance.bundlePath.reset();
        instance.bundleBookmark.reset();
    }
    auto folder = buildFolder(instance);
    PendingBundleChange note { operation, instance.id, instance.bundleIdentifier, instance.kind, folder,
        instance.bundlePath ? std::optional<fs::path>(*instance.bundlePath) : std::nullopt };
    if (journal)
        journal->push_back(std::move(note));
    else
        m_journal.write({ note });
    fs::path bundle;
    try {
        bundle = m_services.builder.build(instance, folder);
    } catch (...) {
        if (operation == PendingBundleChange::Operation::create)
            undoCreation(instance, folder);
        throw;
    }
    instance.bundlePath = bundle.string();
    instance.bundleBookmark = bundle.string();
    instance.stubVersion = currentStubVersion;
    return instance;
}

Instance InstanceStore::create(Instance instance)
{
    m_notices.clear();
    auto lock = m_file.lock();
    Library library = readUnderLock();
    // Ids are unique: a record that repeats one gets its own, so that undoing
    // a failed creation can never touch another instance's bundle.
    if (findRecord(library.instances, instance.id) != library.instances.end()) {
        instance.id = Uuid::random();
        instance.bundleIdentifier = makeBundleIdentifier(instance.id);
    }
    Instance made;
    try {
        made = buildAndRecord(std::move(instance), PendingBundleChange::Operation::create);
        library.instances.push_back(made);
        m_file.write(library);
    } catch (...) {
        // Nothing of a creation that did not reach the library stays.
        if (made.bundlePath)
            undoCreation(made, fs::path(*made.bundlePath).parent_path());
        m_journal.clear();
        m_notices.clear();
        throw;
    }
    m_journal.clear();
    publish(std::move(library));
    reportNotices();
    return made;
}

void InstanceStore::update(Instance edited)
{
    m_notices.clear();
    auto lock = m_file.lock();
    Library library = readUnderLock();
    auto found = findRecord(library.instances, edited.id);
    if (found == library.instances.end()) {
        publish(std::move(library));
        return;
    }
    auto seen = instance(edited.id);
    // A record this process has not seen yet (another process made it since
    // the last reload) has nothing to compare with: the edit replaces it.
    Instance target = seen ? applyEdit(*seen, edited, *found) : edited;
    try {
        *found = buildAndRecord(std::move(target), PendingBundleChange::Operation::update);
    } catch (...) {
        // The builder put the bundle back as it was.
        m_journal.clear();
        m_notices.clear();
        throw;
    }
    // A failed write leaves the journal, so the next change (in any process)
    // records where the rebuilt bundle now is.
    commit(std::move(library));
    reportNotices();
}

Instance InstanceStore::duplicate(const Instance& source)
{
    Instance copy = source;
    copy.id = Uuid::random();
    copy.bundleIdentifier = makeBundleIdentifier(copy.id);
    copy.name = source.name + " Copy";
    copy.bundlePath.reset();
    copy.bundleBookmark.reset();
    copy.createdAt = Date::now();
    if (source.kind == InstanceKind::app && source.dataPath)
        copy.dataPath = defaultDataPath(copy.name, copy.id);
    return create(std::move(copy));
}

void InstanceStore::deleteInstance(const Instance& instance)
{
    change([&](Library& library) {
        auto found = findRecord(library.instances, instance.id);
        if (found == library.instances.end())
            return false;
        Instance current = *found;
        m_journal.write({ { PendingBundleChange::Operation::remove, current.id, current.bundleIdentifier, current.kind,
            std::nullopt, current.bundlePath ? std::optional<fs::path>(*current.bundlePath) : std::nullopt } });
        if (current.bundlePath && itemExists(*current.bundlePath)) {
            if (!holdsOwnBundle(*current.bundlePath, current))
                m_notices.push_back(leftAlone(*current.bundlePath, current, "."));
            else {
                // Whatever the Trash reports, the record still goes: the user
                // asked to delete it and sees why the bundle stayed.
                try {
                    m_services.moveToTrash(*current.bundlePath);
                } catch (const std::exception& failure) {
                    m_notices.push_back(failure.what());
                }
            }
        }
        m_services.builder.removeInstanceTraces(current);
        std::erase_if(library.instances, [&](const Instance& item) { return item.id == current.id; });
        return true;
    });
}

InstanceStore::RebuildResult InstanceStore::rebuild(const std::vector<Instance>& list)
{
    RebuildResult result;
    std::vector<Uuid> written;
    bool saved = change([&](Library& library) {
        std::unordered_map<Uuid, std::size_t> positions;
        positions.reserve(library.instances.size());
        for (std::size_t index = 0; index < library.instances.size(); ++index)
            positions.emplace(library.instances[index].id, index);

        // One note for the whole run, and one save at its end.
        std::vector<PendingBundleChange> notes;
        std::vector<std::size_t> targets;
        for (const auto& item : list) {
            auto position = positions.find(item.id);
            if (position == positions.end())
                continue; // deleted by another process meanwhile
            const Instance& current = library.instances[position->second];
            std::optional<fs::path> folder;
            try {
                folder = buildFolder(current);
            } catch (const BuildError&) {
            }
            notes.push_back(
                { PendingBundleChange::Operation::update, current.id, current.bundleIdentifier, current.kind, folder,
                    current.bundlePath ? std::optional<fs::path>(*current.bundlePath) : std::nullopt });
            targets.push_back(position->second);
        }
        if (targets.empty())
            return false;
        m_journal.write(notes);
        std::vector<PendingBundleChange> ignored;
        for (auto index : targets) {
            Instance& record = library.instances[index];
            try {
                record = buildAndRecord(record, PendingBundleChange::Operation::update, &ignored);
                written.push_back(record.id);
            } catch (const std::exception& error) {
                m_notices.push_back(record.name + ": " + error.what());
                result.failed.emplace_back(record.id, error.what());
            }
        }
        return true;
    });
    // Only what reached the library counts as rebuilt.
    if (saved)
        result.rebuilt = std::move(written);
    return result;
}

void InstanceStore::storeWithoutRebuild(const Instance& edited)
{
    auto seen = instance(edited.id);
    change([&](Library& library) {
        auto found = findRecord(library.instances, edited.id);
        if (found == library.instances.end())
            return false;
        *found = seen ? applyEdit(*seen, edited, *found) : edited;
        return true;
    });
}

std::optional<Instance> InstanceStore::instance(const Uuid& id) const
{
    for (const auto& item : instances.get())
        if (item.id == id)
            return item;
    return std::nullopt;
}

std::vector<Instance> InstanceStore::outdatedInstances() const
{
    std::vector<Instance> outdated;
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

std::optional<Workspace> InstanceStore::addWorkspace(const std::string& name)
{
    Workspace workspace = Workspace::make(name);
    bool saved = change([&](Library& library) {
        library.workspaces.push_back(workspace);
        return true;
    });
    return saved ? std::optional(workspace) : std::nullopt;
}

void InstanceStore::renameWorkspace(const Uuid& id, const std::string& name)
{
    change([&](Library& library) {
        auto found = std::find_if(
            library.workspaces.begin(), library.workspaces.end(), [&](const Workspace& item) { return item.id == id; });
        if (found == library.workspaces.end())
            return false;
        found->name = name;
        return true;
    });
}

void InstanceStore::deleteWorkspace(const Uuid& id)
{
    change([&](Library& library) {
        std::erase_if(library.workspaces, [&](const Workspace& item) { return item.id == id; });
        for (auto& item : library.instances)
            std::erase(item.workspaceIDs, id);
        return true;
    });
}

void InstanceStore::toggleWorkspace(const Uuid& instanceID, const Uuid& workspaceID)
{
    change([&](Library& library) {
        auto found = findRecord(library.instances, instanceID);
        if (found == library.instances.end())
            return false;
        auto& members = found->workspaceIDs;
        auto position = std::find(members.begin(), members.end(), workspaceID);
        if (position != members.end())
            members.erase(position);
        else
            members.push_back(workspaceID);
        return true;
    });
}

} // namespace oskel
