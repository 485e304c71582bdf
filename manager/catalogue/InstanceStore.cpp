#include "InstanceStore.hpp"

#include "BuildError.hpp"
#include "common/AtomicFile.hpp"

#include <algorithm>

namespace oskel {

InstanceStore::InstanceStore(Services services)
    : outputFolder(services.defaults)
    , m_services(std::move(services))
    , m_file(m_services.libraryPath)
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
    Library library = m_file.load();
    repairNames(library.instances);
    instances.set(std::move(library.instances));
    workspaces.set(std::move(library.workspaces));
}

void InstanceStore::save()
{
    try {
        m_file.save(Library { instances.get(), workspaces.get() });
    } catch (const FileError& error) {
        lastError.set(std::string(error.what()));
    }
}

std::filesystem::path InstanceStore::buildFolder(const Instance& instance) const
{
    // The bookmark is the bundle's path; a bundle the user moved is found
    // there and rebuilt where it now is.
    if (instance.bundleBookmark && !instance.bundleBookmark->empty()) {
        std::filesystem::path bundle(*instance.bundleBookmark);
        if (bundle.is_absolute() && itemExists(bundle))
            return bundle.parent_path();
    }
    if (outputFolder.url.get())
        return *outputFolder.url.get();
    throw BuildError::noOutputFolder();
}

Instance InstanceStore::buildAndRecord(Instance instance)
{
    auto folder = buildFolder(instance);
    auto bundle = m_services.builder.build(instance, folder);
    instance.bundlePath = bundle.string();
    instance.bundleBookmark = bundle.string();
    instance.stubVersion = currentStubVersion;
    return instance;
}

Instance InstanceStore::create(Instance instance)
{
    instance = buildAndRecord(std::move(instance));
    instances.modify([&](auto& list) { list.push_back(instance); });
    save();
    return instance;
}

void InstanceStore::update(Instance instance)
{
    instance = buildAndRecord(std::move(instance));
    instances.modify([&](auto& list) {
        auto found
            = std::find_if(list.begin(), list.end(), [&](const Instance& item) { return item.id == instance.id; });
        if (found != list.end())
            *found = instance;
    });
    save();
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
    if (instance.bundlePath) {
        std::filesystem::path bundle(*instance.bundlePath);
        if (itemExists(bundle)) {
            // Whatever the Trash reports, the record still goes: the user
            // asked to delete it and sees why the bundle stayed.
            try {
                m_services.moveToTrash(bundle);
            } catch (const std::exception& failure) {
                lastError.set(std::string(failure.what()));
            }
        }
    }
    m_services.builder.removeInstanceTraces(instance);
    instances.modify(
        [&](auto& list) { std::erase_if(list, [&](const Instance& item) { return item.id == instance.id; }); });
    save();
}

void InstanceStore::rebuild(const std::vector<Instance>& list)
{
    std::string lines;
    for (const auto& item : list) {
        try {
            update(item);
        } catch (const std::exception& error) {
            if (!lines.empty())
                lines += "\n";
            lines += item.name + ": " + error.what();
        }
    }
    if (!lines.empty())
        lastError.set(lines);
}

void InstanceStore::storeWithoutRebuild(const Instance& instance)
{
    auto list = instances.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const Instance& item) { return item.id == instance.id; });
    if (found == list.end())
        return;
    *found = instance;
    instances.set(std::move(list));
    save();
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

Workspace InstanceStore::addWorkspace(const std::string& name)
{
    Workspace workspace = Workspace::make(name);
    workspaces.modify([&](auto& list) { list.push_back(workspace); });
    save();
    return workspace;
}

void InstanceStore::renameWorkspace(const Uuid& id, const std::string& name)
{
    auto list = workspaces.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const Workspace& item) { return item.id == id; });
    if (found == list.end())
        return;
    found->name = name;
    workspaces.set(std::move(list));
    save();
}

void InstanceStore::deleteWorkspace(const Uuid& id)
{
    workspaces.modify([&](auto& list) { std::erase_if(list, [&](const Workspace& item) { return item.id == id; }); });
    instances.modify([&](auto& list) {
        for (auto& item : list)
            std::erase(item.workspaceIDs, id);
    });
    save();
}

void InstanceStore::toggleWorkspace(const Uuid& instanceID, const Uuid& workspaceID)
{
    auto found = instance(instanceID);
    if (!found)
        return;
    auto& members = found->workspaceIDs;
    auto position = std::find(members.begin(), members.end(), workspaceID);
    if (position != members.end())
        members.erase(position);
    else
        members.push_back(workspaceID);
    storeWithoutRebuild(*found);
}

} // namespace oskel
