#include "platform/UrlOpening.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace oskel::platform {

bool openURL(const std::string& url) { return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); }

bool openURLWithDesktopEntry(const std::string& url, const std::filesystem::path& entry)
{
    GDesktopAppInfo* application = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!application)
        return false;
    GList uris { const_cast<char*>(url.c_str()), nullptr, nullptr };
    bool launched = g_app_info_launch_uris(G_APP_INFO(application), &uris, nullptr, nullptr);
    g_object_unref(application);
    return launched;
}

} // namespace oskel::platform
