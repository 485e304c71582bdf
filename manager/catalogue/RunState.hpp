#pragma once

#include "HelperRequests.hpp"
#include "Instance.hpp"
#include "common/Subscription.hpp"
#include "platform/ApplicationOpener.hpp"
#include "platform/FolderWatcher.hpp"
#include "platform/ProcessExitWatcher.hpp"
#include "platform/RunningApplications.hpp"
#include "platform/SignalBus.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace oskel {

class InstanceStore;

// What the run-state tracking needs from the host. Without a signal bus web
// instances are known only through their PID files; without a helper app
// instances cannot be quit.
struct RunServices {
    platform::RunningApplications& applications;
    platform::ApplicationOpener& opener;
    platform::ProcessExitWatcher& exits;
    platform::FolderWatcher& folders;
    platform::SignalBus* signals = nullptr;
    HelperRequests* helper = nullptr;
};

// Starts and quits instances and keeps the store's runningIDs, launchedPIDs
// and webPIDs true, driven by events only: the end of every process it knows
// of, writes of the instances' PID files, the web runtimes' signals and
// changes to the catalogue. There is no timer: between events it costs
// nothing. Lives inside the store, on the main thread.
class RunState {
public:
    RunState(InstanceStore& store, RunServices services);
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // Follows the PID files, observes the web signals (pinging the running
    // runtimes) and computes the running set once.
    void start();

    // Opens the instance's bundle; a failure goes to lastError.
    void launch(const Instance& instance);
    // Asks every running copy to quit: a web instance by the quit signal, an
    // app instance through the link helper. Failures go to lastError.
    void quit(const Instance& instance);

    std::vector<platform::RunningApplication> runningApplications(const Instance& instance) const;
    void refreshRunning();

    // The moved-or-deleted message for an instance whose bundle is gone.
    static std::string movedOrDeletedMessage(const Instance& instance);
    // The text a running copy's command line contains: the target's path for
    // direct mode, the bundle's for identity mode.
    static std::optional<std::string> quitMatchText(const Instance& instance);

private:
    struct Snapshot;
    Snapshot takeSnapshot() const;
    std::vector<const platform::RunningApplication*> copiesOf(const Instance& instance, const Snapshot& snapshot) const;
    std::optional<std::int32_t> cachedRecordedPID(const Instance& instance) const;
    void observeWebSignals();
    void followPIDFiles();
    struct PIDFileWatch {
        std::string bundlePath;
        platform::SignalSubscription subscription;
    };
    std::optional<PIDFileWatch> watchPIDFile(const Uuid& id, const std::string& bundlePath);
    void followProcesses(const std::set<std::int32_t>& pids);

    InstanceStore& m_store;
    RunServices m_services;

    std::map<Uuid, PIDFileWatch> m_pidFileWatches;
    // The PID files' contents, read once per change that inotify reports; an
    // instance whose folder is not watched is read every time.
    mutable std::map<Uuid, std::optional<std::int32_t>> m_recordedPIDs;
    std::map<std::int32_t, platform::SignalSubscription> m_processWatches;
    std::vector<platform::SignalSubscription> m_signalSubscriptions;
    Subscription m_instancesSubscription;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace oskel
