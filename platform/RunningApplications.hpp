#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oskel::platform {

// One process as the system sees it. `bundlePath` is the application bundle
// the process belongs to, or its executable when it belongs to none (empty
// when neither can be read, as for another user's or a finished process).
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::filesystem::path bundlePath;
    // The process has ended but is still listed (not yet reaped).
    bool terminated = false;

    bool operator==(const RunningApplication&) const = default;
};

// The system's list of running applications.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;

    // Every running application at this moment.
    virtual std::vector<RunningApplication> snapshot() const = 0;

    // The application with this process identifier, or nothing when no such
    // process exists.
    virtual std::optional<RunningApplication> lookup(std::int32_t processIdentifier) const = 0;
};

} // namespace oskel::platform
