#pragma once

#include <filesystem>

namespace oskel::platform {

// The user's home folder from the user database; the HOME variable is never
// consulted, so a launcher started with another HOME cannot redirect it.
std::filesystem::path userHomeDirectory();

// The per-user folder for application support data (created on demand by the
// callers that need a sub-folder of it).
std::filesystem::path applicationSupportDirectory();

// The per-user folder for settings.
std::filesystem::path configurationDirectory();

// The shared container of an application group, or an empty path when the
// system offers none.
std::filesystem::path groupContainerDirectory(const std::string& groupIdentifier);

// The absolute path of the running program's executable.
std::filesystem::path currentExecutablePath();

} // namespace oskel::platform
