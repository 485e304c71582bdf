#pragma once

#include "manager/catalogue/InstanceStore.hpp"
#include "manager/ui/ChangeSignal.hpp"

#include <filesystem>
#include <string>

namespace oskel {

// The Settings window: the output folder, the library's size, the launcher
// version and rebuilding every instance. Holds no state of its own.
class SettingsModel {
public:
    explicit SettingsModel(InstanceStore& store);
    ~SettingsModel();
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    ChangeSignal changed;

    // The display path, or an em dash while none is chosen.
    std::string folderText() const;
    void changeFolder(const std::filesystem::path& folder);
    std::filesystem::path startingFolder() const;
    // The number of instances as the user's language writes numbers.
    std::string instanceCount() const;
    std::string launcherVersion() const;
    bool canRebuildAll() const { return !m_store.instances.get().empty(); }
    // Failures become the store's last error.
    Operation<InstanceStore::RebuildResult> rebuildAll();

private:
    InstanceStore& m_store;
    Subscription m_folder;
    Subscription m_instances;
};

} // namespace oskel
