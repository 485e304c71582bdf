#include "platform/Appearance.hpp"

#include <cstdlib>
#include <gio/gio.h>
#include <string_view>

namespace oskel::platform {

namespace {

    // GSettings aborts the process when asked for a schema or key that is not
    // installed, so both are looked up first.
    bool gnomePrefersDark()
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return false;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema)
            return false;
        bool dark = false;
        if (g_settings_schema_has_key(schema, "color-scheme")) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            gchar* value = g_settings_get_string(settings, "color-scheme");
            dark = value && std::string_view(value) == "prefer-dark";
            g_free(value);
            g_object_unref(settings);
        }
        g_settings_schema_unref(schema);
        return dark;
    }

} // namespace

bool isIconAppearanceDark()
{
    // GTK_THEME="Name:dark" forces the dark variant for the programs started
    // with it; otherwise the desktop-wide colour-scheme preference decides.
    if (const char* theme = std::getenv("GTK_THEME"); theme && std::string_view(theme).ends_with(":dark"))
        return true;
    return gnomePrefersDark();
}

} // namespace oskel::platform
