#pragma once

#include "manager/catalogue/Instance.hpp"
#include "platform/RunningApplications.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace oskel {

// The PID file's name inside "Contents/Resources" of an instance bundle. The
// run-state tracking reads it below the bundle layer, so the name lives here.
inline constexpr std::string_view pidFileName = "OskelPID";

// The folder of an instance bundle that holds its PID file.
std::filesystem::path pidFileFolder(const std::filesystem::path& bundle);

// The content of a PID file ("Contents/Resources/OskelPID", which every
// launcher writes just before it replaces itself with the app): a decimal
// 32-bit number with an optional sign, white space and line ends around it.
// Anything else, and a number out of range, gives nothing.
std::optional<std::int32_t> parsePID(std::string_view text);

// The process ID recorded in the instance's PID file when it is greater than
// 0, without asking whether that process still runs. Nothing when the
// instance has no bundle or the file is missing or malformed.
std::optional<std::int32_t> recordedPID(const Instance& instance);

// The recorded process ID, only when the system lists that process as a
// running application that has not terminated.
std::optional<std::int32_t> runningPID(const Instance& instance, const platform::RunningApplications& applications);

} // namespace oskel
