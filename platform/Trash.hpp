#pragma once

#include <filesystem>

namespace oskel::platform {

// Moves a file or folder to the user's Trash so that it can be put back.
// Raises FileError with the system's description when it cannot.
void moveToTrash(const std::filesystem::path& item);

} // namespace oskel::platform
