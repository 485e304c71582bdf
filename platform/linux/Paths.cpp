#include "platform/Paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace oskel::platform {

std::filesystem::path userHomeDirectory()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry { };
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] == '/')
        return result->pw_dir;
    // An account without an entry in the user database: the process's own
    // idea of its home is all there is.
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? home : "/";
}

// XDG base directories: the variable when it holds an absolute path, else the
// default under the home folder.
static std::filesystem::path xdgDirectory(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    return userHomeDirectory() / fallback;
}

std::filesystem::path applicationSupportDirectory() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path configurationDirectory() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path groupContainerDirectory(const std::string& groupIdentifier)
{
    return applicationSupportDirectory() / "oskel-group" / groupIdentifier;
}

std::filesystem::path currentExecutablePath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path {} : path;
}

} // namespace oskel::platform
