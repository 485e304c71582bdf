#pragma once

#include "platform/SignalBus.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oskel::platform {

// Tells when files in a folder are written, replaced or removed, without
// polling.
class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;

    // Calls `changed` on the main thread with the file's name each time a
    // file directly inside `folder` is closed after writing, moved in, moved
    // out or deleted; with nothing when changes may have been missed (the
    // system dropped events, or the folder itself was removed or replaced,
    // which ends the watch), so the watcher re-reads whatever it follows.
    // Nothing when the folder cannot be watched (it does not exist).
    virtual std::optional<SignalSubscription> watchFolder(
        const std::filesystem::path& folder, std::function<void(const std::optional<std::string>& name)> changed)
        = 0;
};

} // namespace oskel::platform
