#include "PidFile.hpp"

#include "common/AtomicFile.hpp"
#include "common/Text.hpp"

namespace oskel {

namespace {

    // A PID file is a dozen bytes; anything much larger is not one, and is
    // not read into memory.
    constexpr std::uintmax_t largestPIDFile = 4096;

} // namespace

std::filesystem::path pidFileFolder(const std::filesystem::path& bundle) { return bundle / "Contents" / "Resources"; }

std::optional<std::int32_t> parsePID(std::string_view raw)
{
    auto value = parseDecimalInteger(trimWhitespaceAndNewlines(raw));
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::int32_t> recordedPID(const Instance& instance)
{
    if (!instance.bundlePath)
        return std::nullopt;
    std::filesystem::path file = pidFileFolder(*instance.bundlePath) / pidFileName;
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > largestPIDFile)
        return std::nullopt;
    auto content = readWholeFile(file);
    if (!content)
        return std::nullopt;
    auto pid = parsePID(*content);
    if (!pid || *pid <= 0)
        return std::nullopt;
    return pid;
}

std::optional<std::int32_t> runningPID(const Instance& instance, const platform::RunningApplications& applications)
{
    // Process IDs of 0 and below name no application, so the same reading as
    // recordedPID serves.
    auto pid = recordedPID(instance);
    if (!pid)
        return std::nullopt;
    auto application = applications.lookup(*pid);
    if (!application || application->terminated)
        return std::nullopt;
    return pid;
}

} // namespace oskel
