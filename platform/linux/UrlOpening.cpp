/*
 * Opens URLs and reveals files through GIO: with the default handler, with a chosen desktop entry,
 * or by asking the session's file manager to select an item.
 */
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
    // A one-node list on the stack is enough for g_app_info_launch_uris; it is not freed, and url
    // must outlive the call.
    GList uris { const_cast<char*>(url.c_str()), nullptr, nullptr };
    bool launched = g_app_info_launch_uris(G_APP_INFO(application), &uris, nullptr, nullptr);
    g_object_unref(application);
    return launched;
}

bool revealInFileManager(const std::filesystem::path& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    std::string itemURI(uri);
    g_free(uri);
    // The freedesktop file-manager interface selects the item in its folder;
    // a bus without such a service answers at once with an error.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        const gchar* items[] = { itemURI.c_str(), nullptr };
        // NO_AUTO_START leaves a file manager that isn't running unstarted, and the call gives up
        // after 2000 milliseconds.
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1",
            "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
            g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
        g_object_unref(bus);
        if (reply) {
            g_variant_unref(reply);
            return true;
        }
    }
    // Without a reply, the item's parent folder is opened with the default handler instead, so the
    // folder shows but the item isn't selected.
    GFile* folder = g_file_new_for_path(path.parent_path().c_str());
    gchar* folderURI = g_file_get_uri(folder);
    g_object_unref(folder);
    bool opened = g_app_info_launch_default_for_uri(folderURI, nullptr, nullptr);
    g_free(folderURI);
    return opened;
}

} // namespace oskel::platform
