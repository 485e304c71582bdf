#include "PidFile.hpp"

#include "common/AtomicFile.hpp"
#include "common/Text.hpp"

#include <charconv>

namespace oskel {

namespace {

    // A PID file is a dozen bytes; anything much larger is not one, and is
    // not read into memory.
    constexpr std::uintmax_t largestPIDFile = 4096;

} // namespace

std::filesystem::path pidFileFolder(const std::filesystem::path& bundle) { return bundle / "Contents" / "Resources"; }

std::optional<std::int32_t> parsePID(std::string_view raw)
{
    std::string trimmed = trimWhitespaceAndNewlines(raw);
    std::string_view text = trimmed;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes a minus sign but not a plus sign.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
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
