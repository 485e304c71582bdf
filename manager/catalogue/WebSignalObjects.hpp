#pragma once

#include "common/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace oskel {

// What a web runtime's didLaunch says: its instance and its process.
struct WebLaunchAnnouncement {
    Uuid id;
    std::int32_t pid = 0;

    bool operator==(const WebLaunchAnnouncement&) const = default;
};

// The objects of the signals Oskel observes. Any process on the bus can post
// anything, so everything but the exact shapes gives nothing:
// didLaunch is "<UUID>|<PID>" (split at every bar, empty pieces dropped,
// exactly two pieces, the UUID in any letter case, the PID a decimal 32-bit
// number); didTerminate is a UUID alone.
std::optional<WebLaunchAnnouncement> parseDidLaunchObject(const std::optional<std::string>& object);
std::optional<Uuid> parseDidTerminateObject(const std::optional<std::string>& object);

} // namespace oskel
