#pragma once

#include "platform/RunningApplications.hpp"

#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace oskel::platform {

// Running applications read from /proc. A process belongs to the application
// bundle whose "Contents/MacOS" folder holds its argv[0] (a mirror link runs
// the original's executable under the instance's name, and only argv[0]
// keeps that name), or the script that a shell runs, or else its executable
// (/proc/PID/exe). The bundle identifier comes from that bundle's Info.plist,
// cached by path and modification time. A zombie counts as terminated.
class ProcRunningApplications final : public RunningApplications {
public:
    // `procRoot` is the process file system to read; tests point it at a copy.
    explicit ProcRunningApplications(std::filesystem::path procRoot = "/proc");

    std::vector<RunningApplication> snapshot() const override;
    std::optional<RunningApplication> lookup(std::int32_t processIdentifier) const override;

private:
    std::optional<RunningApplication> read(std::int32_t processIdentifier) const;
    std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle) const;

    struct CachedIdentifier {
        std::timespec modified {};
        ino_t fileNumber = 0;
        std::optional<std::string> identifier;
    };

    std::filesystem::path m_procRoot;
    mutable std::mutex m_cacheLock;
    mutable std::map<std::filesystem::path, CachedIdentifier> m_identifiers;
};

} // namespace oskel::platform
