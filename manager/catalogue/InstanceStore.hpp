#pragma once

#include "BundleWriter.hpp"
#include "LibraryFile.hpp"
#include "LibraryJournal.hpp"
#include "OutputFolder.hpp"
#include "RunState.hpp"
#include "common/Observable.hpp"
#include "platform/FileWatch.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oskel {

// The one owner of the catalogue in this process: instances, workspaces and
// the library file, the output folder and the last error message.
//
// The window, the command line and other processes share the library, so
// every change is applied to the library as it is on disk at that moment:
// under the library's lock the store reads the file afresh, applies the one
// change, replaces the file and only then shows the result in its fields.
// Changes that touch bundles are noted in a journal first, so that a process
// killed half-way is finished or undone by the next one that takes the lock.
// The fields always show what the file holds: a change whose save fails is
// not shown, and lastError says why.
class InstanceStore {
public:
    struct Services {
        std::filesystem::path libraryPath;
        BundleWriter& builder;
        platform::UserDefaults& defaults;
        // Moves an item to the Trash; raises FileError.
        std::function<void(const std::filesystem::path&)> moveToTrash;
    };

    // What a rebuild did: the instances whose bundles were written and
    // recorded, and those that failed with the reason.
    struct RebuildResult {
        std::vector<Uuid> rebuilt;
        std::vector<std::pair<Uuid, std::string>> failed;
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

    // Reads the library. A change another process left half-done is finished
    // or undone first; a file that does not decode is kept aside, and
    // lastError says where.
    void load();
    // Reads the library again after another process changed it.
    void reload();
    // Follows changes that other processes make to the library, through a
    // file watch on the current main loop; each one calls reload().
    void watchLibrary();

    // Raise BuildError (noOutputFolder and the builder's) or FileError; the
    // catalogue is unchanged then and nothing of the new bundle is left.
    Instance create(Instance instance);
    void update(Instance instance);
    Instance duplicate(const Instance& source);

    // Moves the bundle to the Trash and removes the record; the data folder
    // stays. A bundle path that does not hold this instance's bundle is left
    // alone, and lastError says so.
    void deleteInstance(const Instance& instance);
    // Rewrites every given bundle and saves once; failures become one line
    // each in lastError.
    RebuildResult rebuild(const std::vector<Instance>& instances);
    void storeWithoutRebuild(const Instance& instance);

    std::optional<Instance> instance(const Uuid& id) const;
    std::vector<Instance> outdatedInstances() const;
    std::vector<Instance> instancesInWorkspace(const Uuid& workspaceID) const;

    // The new workspace once it is saved; nothing when the save failed
    // (lastError says why).
    std::optional<Workspace> addWorkspace(const std::string& name);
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
    Library readUnderLock();
    bool recoverInterruptedChanges(Library& library);
    void commit(Library library);
    void publish(Library library);
    Instance buildAndRecord(Instance instance, PendingBundleChange::Operation operation,
        std::vector<PendingBundleChange>* journal = nullptr);
    void undoCreation(const Instance& instance, const std::filesystem::path& folder);
    void reportNotices();
    template <typename Change> bool change(Change&& apply);

    Services m_services;
    LibraryFile m_file;
    LibraryJournal m_journal;
    std::unique_ptr<platform::FileWatch> m_watch;
    // Things left alone during the current operation, told through lastError.
    std::vector<std::string> m_notices;
    // Last, so that it goes first: its handlers use the fields above.
    std::unique_ptr<RunState> m_running;
};

} // namespace oskel
