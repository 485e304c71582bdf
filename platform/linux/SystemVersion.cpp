/*
 * Reads VERSION_ID from os-release and turns it into major, minor and patch numbers, all zero when
 * neither file or the key can be found.
 */
#include "platform/SystemVersion.hpp"

#include "common/AtomicFile.hpp"

#include <charconv>
#include <sstream>

namespace oskel::platform {

SystemVersion operatingSystemVersion()
{
    auto text = readWholeFile("/etc/os-release");
    if (!text)
        text = readWholeFile("/usr/lib/os-release");
    if (!text)
        return {};
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("VERSION_ID="))
            continue;
        std::string value = line.substr(11);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        int parts[3] = {};
        const char* at = value.data();
        const char* end = value.data() + value.size();
        // Parts are read while a dot follows, so "22.04" gives 22, 4, 0 and "12" gives 12, 0, 0; a
        // part that fails to parse stays zero.
        for (int& part : parts) {
            auto [next, error] = std::from_chars(at, end, part);
            if (error != std::errc() || next == end || *next != '.')
                break;
            at = next + 1;
        }
        return { parts[0], parts[1], parts[2] };
    }
    return {};
}

} // namespace oskel::platform
