#pragma once

#include "BackgroundWorker.hpp"
#include "BundleWriter.hpp"
#include "LibraryFile.hpp"
#include "LibraryJournal.hpp"
#include "OutputFolder.hpp"
#include "RunState.hpp"
#include "common/Observable.hpp"
#include "common/Operation.hpp"
#include "platform/FileWatch.hpp"
#include "platform/MainThreadExecutor.hpp"

#include <exception>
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
//
// Threads: the store lives on the main thread. Every operation that reads or
// writes the library (and with it every build, rebuild, deletion and the
// recovery of interrupted changes) runs on the store's one worker thread, in
// the order the operations were asked for; its result comes back through the
// main-thread executor, and only then are the fields changed and observers
// told. So the fields, the output folder, the running state and the PID maps
// are the main thread's; the library file, the journal and the bundle writer
// are the worker's (the constructor's first read happens before the worker
// takes them over). The `…Async` functions return at once with an operation
// the window follows; the functions of the same name without the suffix run
// the very same operation and wait for it, for the command line.
class InstanceStore {
public:
    struct Services {
        std::filesystem::path libraryPath;
        // Called on the worker thread only.
        BundleWriter& builder;
        platform::UserDefaults& defaults;
        // Moves an item to the Trash; raises FileError. Called on the worker.
        std::function<void(const std::filesystem::path&)> moveToTrash;
        // Where results are handed back; it must outlive the store.
        platform::MainThreadExecutor& executor;
        // Whether the library read at the start is also kept for the first
        // change (which otherwise decodes the file again): a command that only
        // shows the library saves the copy.
        LibraryFile::Keep keep = LibraryFile::Keep::forChanges;
    };

    // What a rebuild did: the instances whose bundles were written and
    // recorded, and those that failed with the reason.
    struct RebuildResult {
        std::vector<Uuid> rebuilt;
        std::vector<std::pair<Uuid, std::string>> failed;
    };

    explicit InstanceStore(Services services);
    ~InstanceStore();

    ObservableList<Instance, InstanceStore> instances;
    ObservableList<Workspace, InstanceStore> workspaces;
    Observable<std::set<Uuid>, InstanceStore> runningIDs;
    // The newest failure for the alert; a new one replaces the old. Every
    // failure is also an `errors` event, the same one twice included.
    Observable<std::optional<std::string>, InstanceStore> lastError;
    Event<std::string, InstanceStore> errors;
    OutputFolder outputFolder;
    std::map<Uuid, int> launchedPIDs;
    std::map<Uuid, int> webPIDs;

    // Tells a failure found outside the store's own operations (launching,
    // routing a link) the way the store tells its own: lastError and errors.
    void reportError(const std::string& message);
    // The alert was dismissed: lastError is empty again.
    void clearLastError();

    // Reads the library again after another process changed it. A change
    // another process left half-done is finished or undone first; a file that
    // does not decode is kept aside, and lastError says where.
    Operation<bool> reloadAsync();
    void reload();
    // Follows changes that other processes make to the library, through a
    // file watch on the current main loop; each one reloads.
    void watchLibrary();

    // Raise BuildError (noOutputFolder and the builder's) or FileError; the
    // catalogue is unchanged then and nothing of the new bundle is left.
    Operation<Instance> createAsync(Instance instance);
    Instance create(Instance instance);
    Operation<bool> updateAsync(Instance instance);
    void update(Instance instance);
    Operation<Instance> duplicateAsync(const Instance& source);
    Instance duplicate(const Instance& source);

    // Moves the bundle to the Trash and removes the record; the data folder
    // stays. A bundle path that does not hold this instance's bundle is left
    // alone, and lastError says so.
    Operation<bool> deleteInstanceAsync(const Instance& instance);
    void deleteInstance(const Instance& instance);
    // Rewrites every given bundle and saves once; failures become one line
    // each in lastError.
    Operation<RebuildResult> rebuildAsync(const std::vector<Instance>& instances);
    RebuildResult rebuild(const std::vector<Instance>& instances);
    Operation<bool> storeWithoutRebuildAsync(const Instance& instance);
    void storeWithoutRebuild(const Instance& instance);

    // Runs slow work that does not touch the library (the installed apps'
    // listing) on the worker, after the operations asked for before it.
    template <typename T> Operation<T> inBackground(std::function<T()> work)
    {
        return onWorker<T>([work = std::move(work)](WorkerOutcome&) { return work(); });
    }

    std::optional<Instance> instance(const Uuid& id) const;
    std::vector<Instance> outdatedInstances() const;
    std::vector<Instance> instancesInWorkspace(const Uuid& workspaceID) const;

    // The new workspace once it is saved; nothing when the save failed
    // (lastError says why).
    Operation<std::optional<Workspace>> addWorkspaceAsync(const std::string& name);
    std::optional<Workspace> addWorkspace(const std::string& name);
    Operation<bool> renameWorkspaceAsync(const Uuid& id, const std::string& name);
    void renameWorkspace(const Uuid& id, const std::string& name);
    Operation<bool> deleteWorkspaceAsync(const Uuid& id);
    void deleteWorkspace(const Uuid& id);
    Operation<bool> toggleWorkspaceAsync(const Uuid& instanceID, const Uuid& workspaceID);
    void toggleWorkspace(const Uuid& instanceID, const Uuid& workspaceID);

    // Runs the main thread's tasks until the operation ends; its result, or
    // its failure rethrown.
    template <typename T> const T& wait(const Operation<T>& operation)
    {
        m_services.executor.runUntil([&operation] { return operation.isDone(); });
        return operation.result();
    }

    // Where the instance's bundle is to be written: the folder its existing
    // bundle is in, else the output folder. Raises BuildError::noOutputFolder.
    std::filesystem::path buildFolder(const Instance& instance) const;

    // The worker's; read it only while no operation runs (tests do).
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
    friend class RunState;

    // What one job on the worker leaves for the main thread besides its
    // result: the library to show, and what it left alone or could not do.
    struct WorkerOutcome {
        std::optional<Library> library;
        std::vector<std::string> notices;
    };

    template <typename T> Operation<T> onWorker(std::function<T(WorkerOutcome&)> work);
    void deliver(WorkerOutcome outcome);
    void setRunningIDs(std::set<Uuid> running) { runningIDs.set(std::move(running)); }

    // The worker's side.
    Library readLibrary(std::vector<std::string>& notices);
    // The library's lock; the first build under it sweeps what killed
    // builds left (BundleWriter::removeRegistrationLeftovers).
    [[nodiscard]] FileLock lockLibrary();
    Library readUnderLock(std::vector<std::string>& notices);
    bool recoverInterruptedChanges(Library& library, std::vector<std::string>& notices);
    Instance buildAndRecord(Instance instance, const std::optional<std::filesystem::path>& outputFolder,
        PendingBundleChange::Operation operation, std::vector<std::string>& notices,
        std::vector<PendingBundleChange>* journal = nullptr);
    void undoCreation(const Instance& instance, const std::filesystem::path& folder);
    template <typename Change> Operation<bool> change(Change apply);

    void publish(Library library);

    Services m_services;
    LibraryFile m_file;
    LibraryJournal m_journal;
    bool m_leftoversSwept = false; // under this hold of the lock (worker only)
    std::unique_ptr<platform::FileWatch> m_watch;
    std::unique_ptr<RunState> m_running;
    // Last, so that it goes first: the job under way uses the members above,
    // and no result is delivered once it is gone.
    std::unique_ptr<BackgroundWorker> m_worker;
};

template <typename T> Operation<T> InstanceStore::onWorker(std::function<T(WorkerOutcome&)> work)
{
    struct Result {
        WorkerOutcome outcome;
        std::optional<T> value;
        std::exception_ptr failure;
    };
    Operation<T> operation;
    m_worker->run<Result>(
        [work = std::move(work)] {
            Result result;
            try {
                result.value = work(result.outcome);
            } catch (...) {
                result.failure = std::current_exception();
            }
            return result;
        },
        [this, operation](Result result) {
            // A failed operation changed nothing; its exception says why.
            if (result.failure) {
                operation.fail(result.failure);
                return;
            }
            deliver(std::move(result.outcome));
            operation.finish(std::move(*result.value));
        });
    return operation;
}

} // namespace oskel
