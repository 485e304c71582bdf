#pragma once

#include "platform/FolderWatcher.hpp"

#include <memory>

namespace oskel::platform {

// Folder changes through one inotify descriptor for every watched folder.
// Subscriptions may outlive the watcher; they then end nothing.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    InotifyFolderWatcher();
    ~InotifyFolderWatcher() override;
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    std::optional<SignalSubscription> watchFolder(const std::filesystem::path& folder,
        std::function<void(const std::optional<std::string>& name)> changed) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace oskel::platform
