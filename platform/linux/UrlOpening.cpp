#include "platform/UrlOpening.hpp"

#include <gio/gio.h>

namespace oskel::platform {

bool openURL(const std::string& url) { return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); }

} // namespace oskel::platform
