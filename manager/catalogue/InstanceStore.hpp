#pragma once

#include "BundleWriter.hpp"
#include "LibraryFile.hpp"
#include "Observable.hpp"
#include "OutputFolder.hpp"
#include "RunState.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace oskel {

// The one owner of the catalogue: instances, workspaces and the library file,
// the output folder and the last error message. Every catalogue change ends
// with a save; a failed save keeps the change in memory and sets lastError.
class InstanceStore {
public:
    struct Services {
        std::filesystem::path libraryPath;
        BundleWriter& builder;
        platform::UserDefaults& defaults;
        // Moves an item to the Trash; raises FileError.
        std::function<void(const std::filesystem::path&)> moveToTrash;
    };

    explicit InstanceStore(Services services);
    ~InstanceStore();

    Observable<std::vector<Instance>> instances;
    Observable<std::vector<Workspace>> workspaces;
    Observable<std::set<Uuid>> runningIDs;
    // Only the newest message; a new one replaces the old.
    Observable<std::optional<std::string>> lastError;
    OutputFolder outputFolder;
    std::map<Uuid, int> launchedPIDs;
    std::map<Uuid, int> webPIDs;

    void load();
    void save();

    // Raise BuildError (noOutputFolder and the builder's) or FileError; the
    // catalogue is unchanged then.
    Instance create(Instance instance);
    void update(Instance instance);
    Instance duplicate(const Instance& source);

    // Moves the bundle to the Trash and removes the record; the data folder stays.
    void deleteInstance(const Instance& instance);
    // Rewrites every given bundle; failures become one line each in lastError.
    void rebuild(const std::vector<Instance>& instances);
    void storeWithoutRebuild(const Instance& instance);

    std::optional<Instance> instance(const Uuid& id) const;
    std::vector<Instance> outdatedInstances() const;
    std::vector<Instance> instancesInWorkspace(const Uuid& workspaceID) const;

    Workspace addWorkspace(const std::string& name);
    void renameWorkspace(const Uuid& id, const std::string& name);
    void deleteWorkspace(const Uuid& id);
    void toggleWorkspace(const Uuid& instanceID, const Uuid& workspaceID);

    // Where the instance's bundle is to be written: the folder its existing
    // bundle is in, else the output folder. Raises BuildError::noOutputFolder.
    std::filesystem::path buildFolder(const Instance& instance) const;

    const LibraryFile& libraryFile() const { return m_file; }

    // Starts following which instances run (once, after construction); until
    // then nothing counts as running and launch and quit do nothing.
    void trackRunning(RunServices services);
    void launch(const Instance& instance);
    void quit(const Instance& instance);
    bool isRunning(const Uuid& id) const { return runningIDs.get().contains(id); }
    std::vector<platform::RunningApplication> runningApplications(const Instance& instance) const;
    void refreshRunning();

private:
    Instance buildAndRecord(Instance instance);
    Services m_services;
    LibraryFile m_file;
    // Last, so that it goes first: its handlers use the fields above.
    std::unique_ptr<RunState> m_running;
};

} // namespace oskel
