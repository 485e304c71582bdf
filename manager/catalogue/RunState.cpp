#include "RunState.hpp"

#include "InstanceStore.hpp"
#include "PidFile.hpp"
#include "WebSignalObjects.hpp"
#include "common/AtomicFile.hpp"
#include "common/WebSignalNames.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace oskel {

using platform::RunningApplication;

// One reading of the system's list, indexed so that a refresh looks at each
// process once however many instances there are.
struct RunState::Snapshot {
    std::vector<RunningApplication> applications;
    std::unordered_map<std::string_view, std::vector<const RunningApplication*>> byIdentifier;
    std::unordered_map<std::int32_t, const RunningApplication*> byPID;

    const RunningApplication* live(std::int32_t pid) const
    {
        auto found = byPID.find(pid);
        return found == byPID.end() || found->second->terminated ? nullptr : found->second;
    }
};

RunState::RunState(InstanceStore& store, RunServices services)
    : m_store(store)
    , m_services(services)
{
}

RunState::~RunState() = default;

void RunState::start()
{
    // The catalogue decides which PID files to follow and which ids may be
    // running: a new, moved or deleted instance changes both.
    m_instancesSubscription = m_store.instances.observe([this](const std::vector<Instance>&) {
        followPIDFiles();
        refreshRunning();
    });
    followPIDFiles();
    observeWebSignals();
    refreshRunning();
}

void RunState::observeWebSignals()
{
    auto* bus = m_services.signals;
    if (!bus)
        return;
    m_signalSubscriptions.push_back(
        bus->observe(webSignalNames::didLaunch, [this](const std::optional<std::string>& object) {
            auto announcement = parseDidLaunchObject(object);
            if (!announcement)
                return;
            m_store.webPIDs[announcement->id] = announcement->pid;
            refreshRunning();
        }));
    m_signalSubscriptions.push_back(
        bus->observe(webSignalNames::didTerminate, [this](const std::optional<std::string>& object) {
            auto id = parseDidTerminateObject(object);
            if (!id)
                return;
            m_store.webPIDs.erase(*id);
            refreshRunning();
        }));
    // observe() returns once the bus has the match rules, so no answer to
    // this ping can slip past them.
    bus->post(webSignalNames::ping, std::nullopt);
}

void RunState::followPIDFiles()
{
    std::map<Uuid, PIDFileWatch> kept;
    for (const auto& instance : m_store.instances.get()) {
        if (!instance.bundlePath)
            continue;
        auto existing = m_pidFileWatches.find(instance.id);
        if (existing != m_pidFileWatches.end() && existing->second.bundlePath == *instance.bundlePath) {
            kept.emplace(instance.id, std::move(existing->second));
            continue;
        }
        if (auto watch = watchPIDFile(instance.id, *instance.bundlePath))
            kept.emplace(instance.id, std::move(*watch));
    }
    m_pidFileWatches = std::move(kept);
    std::erase_if(m_recordedPIDs, [&](const auto& entry) { return !m_pidFileWatches.contains(entry.first); });
}

std::optional<RunState::PIDFileWatch> RunState::watchPIDFile(const Uuid& id, const std::string& bundlePath)
{
    m_recordedPIDs.erase(id);
    auto subscription = m_services.folders.watchFolder(
        pidFileFolder(bundlePath), [this, id, bundlePath](const std::optional<std::string>& name) {
            if (name && *name != pidFileName)
                return;
            m_recordedPIDs.erase(id);
            if (!name) {
                // Events were lost, or the folder was replaced: follow the
                // folder now at that path, or read the file every time.
                m_pidFileWatches.erase(id);
                if (auto watch = watchPIDFile(id, bundlePath))
                    m_pidFileWatches.emplace(id, std::move(*watch));
            }
            refreshRunning();
        });
    if (!subscription)
        return std::nullopt;
    return PIDFileWatch { bundlePath, std::move(*subscription) };
}

std::optional<std::int32_t> RunState::cachedRecordedPID(const Instance& instance) const
{
    auto watch = m_pidFileWatches.find(instance.id);
    if (watch == m_pidFileWatches.end() || !instance.bundlePath || watch->second.bundlePath != *instance.bundlePath)
        return recordedPID(instance);
    auto cached = m_recordedPIDs.find(instance.id);
    if (cached == m_recordedPIDs.end())
        cached = m_recordedPIDs.emplace(instance.id, recordedPID(instance)).first;
    return cached->second;
}

RunState::Snapshot RunState::takeSnapshot() const
{
    Snapshot snapshot;
    snapshot.applications = m_services.applications.snapshot();
    snapshot.byPID.reserve(snapshot.applications.size());
    for (const auto& application : snapshot.applications) {
        snapshot.byPID.emplace(application.processIdentifier, &application);
        if (application.bundleIdentifier && !application.bundleIdentifier->empty() && !application.terminated)
            snapshot.byIdentifier[*application.bundleIdentifier].push_back(&application);
    }
    return snapshot;
}

std::vector<const RunningApplication*> RunState::copiesOf(const Instance& instance, const Snapshot& snapshot) const
{
    std::vector<const RunningApplication*> copies;
    // An identity-mode copy runs under the instance's own bundle identifier.
    if (auto found = snapshot.byIdentifier.find(instance.bundleIdentifier); found != snapshot.byIdentifier.end())
        copies = found->second;
    // A direct-mode copy runs under the target's identifier and is known
    // only by the process ID Oskel launched, the runtime announced or the
    // launcher recorded.
    std::optional<std::int32_t> candidates[3];
    if (auto found = m_store.launchedPIDs.find(instance.id); found != m_store.launchedPIDs.end())
        candidates[0] = found->second;
    if (auto found = m_store.webPIDs.find(instance.id); found != m_store.webPIDs.end())
        candidates[1] = found->second;
    candidates[2] = cachedRecordedPID(instance);
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        const RunningApplication* application = snapshot.live(*candidate);
        if (application && std::find(copies.begin(), copies.end(), application) == copies.end())
            copies.push_back(application);
    }
    return copies;
}

std::vector<RunningApplication> RunState::runningApplications(const Instance& instance) const
{
    auto snapshot = takeSnapshot();
    std::vector<RunningApplication> copies;
    for (const auto* application : copiesOf(instance, snapshot))
        copies.push_back(*application);
    return copies;
}

void RunState::refreshRunning()
{
    // An observer of runningIDs, or a process that ended while we looked,
    // may ask again from inside; that request runs once this one is done.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    int rounds = 0;
    do {
        m_refreshAgain = false;
        auto snapshot = takeSnapshot();
        std::set<Uuid> running;
        std::set<std::int32_t> followed;
        for (const auto& instance : m_store.instances.get()) {
            auto copies = copiesOf(instance, snapshot);
            if (!copies.empty())
                running.insert(instance.id);
            for (const auto* copy : copies)
                followed.insert(copy->processIdentifier);
        }
        for (auto* pids : { &m_store.launchedPIDs, &m_store.webPIDs }) {
            std::erase_if(*pids, [&](const auto& entry) { return !snapshot.live(entry.second); });
            // A runtime of an instance not in the catalogue is followed too,
            // so that its entry goes when it ends.
            for (const auto& [id, pid] : *pids)
                followed.insert(pid);
        }
        followProcesses(followed);
        // Observable::set leaves an equal set alone and tells nobody.
        m_store.setRunningIDs(std::move(running));
    } while (m_refreshAgain && ++rounds < 3);
    m_refreshing = false;
}

void RunState::followProcesses(const std::set<std::int32_t>& pids)
{
    std::erase_if(m_processWatches, [&](const auto& entry) { return !pids.contains(entry.first); });
    for (auto pid : pids) {
        if (m_processWatches.contains(pid))
            continue;
        auto subscription = m_services.exits.watchExit(pid, [this] { refreshRunning(); });
        if (subscription)
            m_processWatches.emplace(pid, std::move(*subscription));
        else
            // It ended between the snapshot and now: look again.
            m_refreshAgain = true;
    }
}

std::string RunState::movedOrDeletedMessage(const Instance& instance)
{
    return "The instance \u201C" + instance.name + "\u201D was moved or deleted. Edit it and save to recreate it.";
}

std::optional<std::string> RunState::quitMatchText(const Instance& instance)
{
    // A desktop app runs with its own command line, which names neither the
    // instance nor its bundle. Apps that keep their data by a switch name the
    // data folder in it (the part after the home folder when it is under the
    // home: the copy saw the home of its session). Chromium-based apps write
    // over what /proc shows as their environment; everything else keeps the
    // mark its launcher put there, which the helper matches as one entry.
    if (targetsDesktopEntry(instance)) {
        const auto& data = instance.dataPath;
        bool byCommandLine = instance.strategy == SeparationStrategy::chromiumUserDataDir
            || instance.strategy == SeparationStrategy::electronUserDataDir
            || instance.strategy == SeparationStrategy::firefoxProfile;
        if (byCommandLine && data && data->starts_with("~/") && data->size() > 2)
            return data->substr(1);
        if (byCommandLine && data && data->starts_with("/"))
            return instance.strategy == SeparationStrategy::firefoxProfile ? *data : "--user-data-dir=" + *data;
        return instanceEnvironmentEntry(instance);
    }
    // An empty text would match every process the helper is given.
    if (instance.launchMode == LaunchMode::direct)
        return instance.targetPath && !instance.targetPath->empty() ? instance.targetPath : std::nullopt;
    if (!instance.bundlePath || instance.bundlePath->empty())
        return std::nullopt;
    // As a file URL's path: normalised, without a trailing slash.
    std::string path = std::filesystem::path(*instance.bundlePath).lexically_normal().string();
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

void RunState::launch(const Instance& instance)
{
    if (!instance.bundlePath || instance.bundlePath->empty() || !itemExists(*instance.bundlePath)) {
        m_store.reportError(movedOrDeletedMessage(instance));
        return;
    }
    try {
        auto pid = m_services.opener.openApplication(*instance.bundlePath);
        m_store.launchedPIDs[instance.id] = pid;
        refreshRunning();
    } catch (const platform::OpenApplicationError& error) {
        m_store.reportError(error.what());
    }
}

void RunState::quit(const Instance& instance)
{
    if (instance.kind == InstanceKind::web) {
        if (m_services.signals)
            m_services.signals->post(webSignalNames::quit, instance.id.uuidString());
        return;
    }
    std::set<std::int32_t> pids;
    for (const auto& application : runningApplications(instance))
        if (application.processIdentifier >= 1)
            pids.insert(application.processIdentifier);
    if (auto recorded = recordedPID(instance))
        pids.insert(*recorded);
    auto match = quitMatchText(instance);
    if (!match || pids.empty() || !m_services.helper)
        return;
    std::vector<std::string> arguments { "quit", *match };
    for (auto pid : pids)
        arguments.push_back(std::to_string(pid));
    try {
        m_services.helper->runRequest(arguments, m_store.outputFolder.url.get());
    } catch (const std::exception& error) {
        m_store.reportError(error.what());
    }
}

} // namespace oskel
