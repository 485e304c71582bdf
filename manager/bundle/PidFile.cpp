#include "PidFile.hpp"

#include "common/AtomicFile.hpp"
#include "manager/bundle/BundleNames.hpp"

#include <array>
#include <charconv>

namespace oskel {

namespace {

    // White space and line ends in UTF-8: the ASCII ones, then NEL, the
    // no-break and other Unicode spaces, and the line and paragraph separators.
    constexpr std::array<std::string_view, 25> blanks = {
        " ",
        "\t",
        "\n",
        "\v",
        "\f",
        "\r",
        "\u0085",
        "\u00A0",
        "\u1680",
        "\u2000",
        "\u2001",
        "\u2002",
        "\u2003",
        "\u2004",
        "\u2005",
        "\u2006",
        "\u2007",
        "\u2008",
        "\u2009",
        "\u200A",
        "\u2028",
        "\u2029",
        "\u202F",
        "\u205F",
        "\u3000",
    };

    std::string_view trimBlanks(std::string_view text)
    {
        for (bool trimmed = true; trimmed && !text.empty();) {
            trimmed = false;
            for (auto blank : blanks) {
                if (text.starts_with(blank)) {
                    text.remove_prefix(blank.size());
                    trimmed = true;
                }
                if (text.ends_with(blank)) {
                    text.remove_suffix(blank.size());
                    trimmed = true;
                }
            }
        }
        return text;
    }

    // A PID file is a dozen bytes; anything much larger is not one, and is
    // not read into memory.
    constexpr std::uintmax_t largestPIDFile = 4096;

} // namespace

std::optional<std::int32_t> parsePID(std::string_view text)
{
    text = trimBlanks(text);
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
    std::filesystem::path file
        = std::filesystem::path(*instance.bundlePath) / "Contents" / "Resources" / bundleNames::pid;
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
