#pragma once

#include <filesystem>
#include <string>

namespace oskel::platform {

// Opens a URL with the desktop's default application for its scheme (the
// browser for https). Returns whether the desktop accepted the request.
bool openURL(const std::string& url);

} // namespace oskel::platform
