/*
 * Links URL schemes, desktop entries and .app bundles through GIO: defaultHandlerForScheme names a
 * scheme's default handler and its bundle identifier, registeredBundle goes back from an
 * identifier to the bundle whose executable its desktop entry runs, and startDetached launches a
 * program in a session of its own.
 */
#include "platform/SchemeHandlers.hpp"

#include "platform/linux/DesktopEntry.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

namespace oskel::platform {

namespace {

    constexpr const char* bundleIdentifierKey = "X-Oskel-BundleIdentifier";

} // namespace

std::optional<SchemeHandler> defaultHandlerForScheme(const std::string& scheme)
{
    GAppInfo* application = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!application)
        return std::nullopt;
    SchemeHandler handler;
    if (const char* id = g_app_info_get_id(application))
        handler.desktopID = id;
    if (G_IS_DESKTOP_APP_INFO(application))
        if (char* identifier = g_desktop_app_info_get_string(G_DESKTOP_APP_INFO(application), bundleIdentifierKey)) {
            handler.bundleIdentifier = identifier;
            g_free(identifier);
        }
    // With no such key in the entry, the desktop ID less its 8-character ".desktop" suffix serves
    // instead, so "org.example.App.desktop" gives "org.example.App".
    if (!handler.bundleIdentifier && handler.desktopID.ends_with(".desktop"))
        handler.bundleIdentifier = handler.desktopID.substr(0, handler.desktopID.size() - 8);
    g_object_unref(application);
    return handler;
}

std::optional<std::filesystem::path> registeredBundle(const std::string& bundleIdentifier)
{
    // An empty identifier, or one with a slash, is refused before it becomes part of a file path.
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string::npos)
        return std::nullopt;
    GKeyFile* entry = g_key_file_new();
    std::optional<std::filesystem::path> bundle;
    if (g_key_file_load_from_file(entry, desktopEntryPath(bundleIdentifier).c_str(), G_KEY_FILE_NONE, nullptr)) {
        char* exec = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        int count = 0;
        char** argv = nullptr;
        // Exec is split by shell quoting rules, and only its first word, the program, is examined.
        if (exec && g_shell_parse_argv(exec, &count, &argv, nullptr) && count > 0) {
            std::filesystem::path program = argv[0];
            auto macOS = program.parent_path();
            auto contents = macOS.parent_path();
            // Example: "/opt/Foo.app/Contents/MacOS/Foo --new" gives /opt/Foo.app, and any other
            // layout gives no bundle.
            if (macOS.filename() == "MacOS" && contents.filename() == "Contents"
                && contents.parent_path().extension() == ".app")
                bundle = contents.parent_path();
        }
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(entry);
    return bundle;
}

bool startDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string program = executable.string();
    argv.push_back(program.data());
    // g_spawn_async wants writable strings, so the const arguments are copied; argv points into
    // program and copies, which must live until the call returns.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child gets a session of its own, so it outlives us and never reads
    // our terminal; it is not ours to wait for.
    return g_spawn_async(
        nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, [](gpointer) { setsid(); }, nullptr, nullptr,
        nullptr);
}

} // namespace oskel::platform
