#pragma once

#include <filesystem>
#include <string>

namespace oskel::platform {

// Opens a URL with the desktop's default application for its scheme (the
// browser for https). Returns whether the desktop accepted the request.
bool openURL(const std::string& url);

// Starts the application of a desktop entry file with the URL, as the menus
// start it with a link. Returns whether the desktop accepted the request.
bool openURLWithDesktopEntry(const std::string& url, const std::filesystem::path& entry);

// Shows a file or folder selected in the desktop's file manager, or opens
// the folder that holds it when no file manager offers that. Returns whether
// the desktop accepted the request.
bool revealInFileManager(const std::filesystem::path& path);

} // namespace oskel::platform
