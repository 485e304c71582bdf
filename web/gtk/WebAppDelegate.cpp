/*
 * Runs one web-app instance as a GTK application: a single WebKit view in an Adwaita window, with
 * menus, popups, script dialogs, file choosers, downloads and notifications wired to it. run
 * registers the startup, activate and shutdown handlers and the SIGTERM and SIGINT quits, then
 * hands control to g_application_run. startup builds the defaults, notification center, signal
 * bus, bridge, menus and view in that order, because each later piece reaches into earlier ones,
 * and then loads the start URL. Static callbacks receive the delegate as user data. shutdown saves
 * the last URL and window size, stops the signal bus and detaches from the view before the popups
 * are destroyed.
 */
#include "WebAppDelegate.hpp"

#include "Alert.hpp"
#include "common/ApplicationId.hpp"
#include "common/AtomicFile.hpp"
#include "platform/PreferredLanguages.hpp"
#include "platform/SharedContainer.hpp"
#include "platform/SignalBus.hpp"
#include "platform/UserDefaults.hpp"
#include "web/DownloadName.hpp"
#include "web/NavigationPolicy.hpp"
#include "web/NotificationShim.hpp"
#include "web/TitleBadge.hpp"

#include "GCallback.hpp"

#include <adwaita.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <glib-unix.h>
#include <unistd.h>

namespace oskel::web {

namespace {

    // Appended to WebKit's own user-agent string in buildWebView.
    const char* const userAgentApplication = "Version/26.0 Safari/605.1.15";
    // Window size used when no size was saved for the instance.
    constexpr int defaultWidth = 1200;
    constexpr int defaultHeight = 800;

    // Turns a C string that may be null into an optional; an empty string stays a present, empty
    // value.
    std::optional<std::string> textOrNothing(const char* text)
    {
        return text ? std::optional<std::string>(text) : std::nullopt;
    }

    // A valid application id even for a hostile configuration: the mapping of
    // the bundle identifier, or one made from the instance UUID.
    std::string validApplicationId(const InstanceConfig& config)
    {
        auto id = applicationIdForBundleIdentifier(config.bundleIdentifier);
        // Only when the mapped bundle identifier is refused is the id rebuilt from the UUID's hex
        // digits, with the dashes removed and the digits lower-cased.
        if (g_application_id_is_valid(id.c_str()))
            return id;
        std::string hex;
        for (char character : config.id.uuidString())
            if (character != '-')
                hex.push_back(static_cast<char>(g_ascii_tolower(character)));
        return applicationIdForBundleIdentifier("com.norvane.oskel.p." + hex);
    }

    // Reads the preferred languages anew on each call; the constructor and runStartupRefusal each
    // take their own reading.
    UiLanguage currentLanguage() { return uiLanguage(platform::preferredLanguages()); }

#ifdef GDK_WINDOWING_X11
    // Takes back an urgency hint once the window has the focus, once.
    void clearUrgencyWhenActive(GtkWindow* window, GParamSpec*, gpointer)
    {
        // The handler runs on every change of is-active; a deactivation returns early and leaves
        // it connected.
        if (!gtk_window_is_active(window))
            return;
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)); surface && GDK_IS_X11_SURFACE(surface))
            gdk_x11_surface_set_urgency_hint(surface, FALSE);
        // Removing by function with null data drops this handler, so the hint is cleared on one
        // activation only.
        g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(clearUrgencyWhenActive), nullptr);
    }
#endif

} // namespace

// Only derives identifiers and the language here; GTK objects and the defaults store are created
// later, in run and startup.
WebAppDelegate::WebAppDelegate(LaunchConfig launch)
    : m_launch(std::move(launch))
    , m_id(m_launch.config.id.uuidString())
    , m_applicationId(validApplicationId(m_launch.config))
    , m_language(currentLanguage())
{
}

WebAppDelegate::~WebAppDelegate()
{
    // Both objects exist only once run and buildWebView have run, so either may still be null
    // here.
    if (m_session)
        g_object_unref(m_session);
    if (m_application)
        g_object_unref(m_application);
}

// Shows a single refusal dialog without building the instance, and returns a nonzero exit status
// in every case.
int WebAppDelegate::runStartupRefusal()
{
    auto language = currentLanguage();
    // The direction is set before any widget exists, so the dialog is laid out right to left.
    if (language == UiLanguage::arabic)
        gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
    g_set_prgname(webDefaultsDomain.data());
    // NON_UNIQUE lets this process run even when another one holds the same name.
    GtkApplication* application = gtk_application_new(webDefaultsDomain.data(), G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", gcallback(+[](GApplication* application, gpointer data) {
        adw_init();
        // The hold keeps g_application_run from returning while the dialog is open; the release in
        // the answer callback lets it end.
        g_application_hold(application);
        // The lambda cannot capture, so the language travels as the integer user data.
        showAlert(nullptr, startupRefusal(static_cast<UiLanguage>(GPOINTER_TO_INT(data))),
            [application](const AlertAnswer&) { g_application_release(application); });
    }),
        GINT_TO_POINTER(static_cast<int>(language)));
    char* arguments[] = { const_cast<char*>("Oskel Web"), nullptr };
    int status = g_application_run(G_APPLICATION(application), 1, arguments);
    g_object_unref(application);
    // A normal run returns 0, which becomes 1 so the refusal still ends as a failure; any other
    // status passes through.
    return status == 0 ? 1 : status;
}

int WebAppDelegate::run()
{
    // The program name becomes the X11 window class; with the application id
    // it matches the instance's desktop entry (StartupWMClass).
    g_set_prgname(m_applicationId.c_str());
    g_set_application_name(m_launch.config.name.c_str());
    // Default flags make the application unique per id on the session bus, so a second launch
    // activates this process and reaches the activate handler here.
    m_application = gtk_application_new(m_applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    // Swapped connections pass the delegate as the first argument, so a captureless lambda can
    // call members.
    g_signal_connect_swapped(m_application, "startup", gcallback(+[](WebAppDelegate* self) { self->startup(); }), this);
    g_signal_connect_swapped(m_application, "activate",
        gcallback(+[](WebAppDelegate* self) { self->showBringForward(std::nullopt); }), this);
    g_signal_connect_swapped(
        m_application, "shutdown", gcallback(+[](WebAppDelegate* self) { self->shutdown(); }), this);
    // A termination request from the session or a shell ends in order, like Quit.
    auto quit = +[](gpointer application) -> gboolean {
        g_application_quit(G_APPLICATION(application));
        // CONTINUE keeps the signal source installed, so a repeated signal quits again.
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, quit, m_application);
    g_unix_signal_add(SIGINT, quit, m_application);
    // Our own arguments were read already; GApplication would refuse them.
    char* arguments[] = { const_cast<char*>("Oskel Web"), nullptr };
    // Blocks until the application quits; its status becomes the process status.
    return g_application_run(G_APPLICATION(m_application), 1, arguments);
}

void WebAppDelegate::startup()
{
    // adw_init must run before the style manager and any Adwaita widget below are used.
    adw_init();
    if (m_language == UiLanguage::arabic)
        gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
    // The shared store is opened first, and the per-instance defaults are built over it, keyed by
    // the instance id.
    m_userDefaults = platform::userDefaults(std::string(webDefaultsDomain));
    m_defaults = std::make_unique<WebDefaults>(*m_userDefaults, m_launch.config.id);

    // Only light and dark force a scheme; system leaves the style manager following the desktop.
    switch (m_launch.config.appearance) {
    case AppearanceOverride::light:
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
        break;
    case AppearanceOverride::dark:
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
        break;
    case AppearanceOverride::system:
        break;
    }
    // Windows without their own icon take the one named by the application id.
    gtk_window_set_default_icon_name(m_applicationId.c_str());

    // The center reads m_window through a lambda, because the window is built only later, in
    // buildWebView.
    m_center = std::make_unique<DesktopNotificationCenter>(
        G_APPLICATION(m_application), m_applicationId, m_launch.config.name, m_language, [this] { return m_window; });
    m_bus = platform::sessionSignalBus();
    m_signals = std::make_unique<WebInstanceSignals>(m_bus.get(), ::getpid());
    // The bridge gets three callbacks: run a script in the page, bring this window forward for a
    // local click, and pass a click meant for another instance over the signal bus.
    m_notifications = std::make_unique<NotificationBridge>(m_launch.config.id, *m_defaults, *m_center,
        NotificationBridge::Callbacks { [this](const std::string& script) {
                                           // Scripts that arrive before buildWebView are dropped,
                                           // since the view is still null.
                                           if (m_webView)
                                               webkit_web_view_evaluate_javascript(m_webView, script.c_str(), -1,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
                                       },
            [this](const std::optional<std::string>& id) { showBringForward(id); },
            [this](const std::string& instance, const std::optional<std::string>& id) {
                m_signals->postActivate(instance, id);
            } });

    // buildMenus must come before buildWebView, because the header's menu button reads the menu
    // model that buildMenus stored on the application.
    buildMenus();
    buildWebView();
    // Activation requests from other processes bring this window forward; a quit request ends the
    // application.
    m_signals->start(
        m_launch.config.id, [this](const std::optional<std::string>& id) { showBringForward(id); },
        [this] { g_application_quit(G_APPLICATION(m_application)); });
    // The first page is whatever startURL picks from the home URL and the saved last URL.
    load(startURL(m_launch.homeURL, m_defaults->lastURL()).text);
    // Marks that everything shutdown touches exists; a shutdown without a completed startup saves
    // nothing.
    m_started = true;
}

void WebAppDelegate::shutdown()
{
    if (!m_started)
        return;
    if (m_webView) {
        // A missing or empty URI is not saved, so the last URL saved before it stays.
        if (const char* uri = webkit_web_view_get_uri(m_webView); uri && *uri)
            m_defaults->setLastURL(uri);
    }
    if (m_window) {
        int width = 0, height = 0;
        // The default size is the fallback when the window is hidden, as after a close with
        // hide-on-close.
        gtk_window_get_default_size(m_window, &width, &height);
        if (gtk_widget_get_visible(GTK_WIDGET(m_window))) {
            width = gtk_widget_get_width(GTK_WIDGET(m_window));
            height = gtk_widget_get_height(GTK_WIDGET(m_window));
        }
        // Maximized and fullscreen sizes are not stored, so the next start opens at the last
        // normal size.
        if (width > 0 && height > 0 && !gtk_window_is_maximized(m_window) && !gtk_window_is_fullscreen(m_window))
            m_defaults->setWindowSize({ width, height });
    }
    m_signals->stop();
    // The windows go next; nothing the page does may reach them any more.
    if (m_webView)
        g_signal_handlers_disconnect_by_data(m_webView, this);
    // The list is cleared once after the loop instead of while iterating it.
    for (auto* popup : m_popups)
        gtk_window_destroy(popup);
    m_popups.clear();
}

void WebAppDelegate::buildMenus()
{
    // Each entry maps an action name to a plain function pointer, so the table can be a static
    // array.
    struct Entry {
        const char* action;
        void (*activate)(WebAppDelegate*);
    };
    // The table is static because each action keeps a pointer to its entry for as long as the
    // action lives.
    static const Entry entries[] = {
        { "about",
            [](WebAppDelegate* self) {
                GtkWidget* about = adw_about_window_new();
                adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), self->m_launch.config.name.c_str());
                adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), self->m_applicationId.c_str());
                adw_about_window_set_website(ADW_ABOUT_WINDOW(about), self->m_launch.homeURL.text.c_str());
                gtk_window_set_transient_for(GTK_WINDOW(about), self->m_window);
                gtk_window_present(GTK_WINDOW(about));
            } },
        { "clearData", [](WebAppDelegate* self) { self->clearData(); } },
        { "hide",
            [](WebAppDelegate* self) {
                // Minimizes every window of the application, popups included.
                for (GList* item = gtk_application_get_windows(self->m_application); item; item = item->next)
                    gtk_window_minimize(GTK_WINDOW(item->data));
            } },
        { "terminate", [](WebAppDelegate* self) { g_application_quit(G_APPLICATION(self->m_application)); } },
        { "undo", [](WebAppDelegate* self) { webkit_web_view_execute_editing_command(self->m_webView, "Undo"); } },
        { "redo", [](WebAppDelegate* self) { webkit_web_view_execute_editing_command(self->m_webView, "Redo"); } },
        { "cut", [](WebAppDelegate* self) { webkit_web_view_execute_editing_command(self->m_webView, "Cut"); } },
        { "copy", [](WebAppDelegate* self) { webkit_web_view_execute_editing_command(self->m_webView, "Copy"); } },
        { "paste", [](WebAppDelegate* self) { webkit_web_view_execute_editing_command(self->m_webView, "Paste"); } },
        { "selectAll",
            [](WebAppDelegate* self) { webkit_web_view_execute_editing_command(self->m_webView, "SelectAll"); } },
        { "copyURL",
            [](WebAppDelegate* self) {
                if (const char* uri = webkit_web_view_get_uri(self->m_webView); uri && *uri)
                    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(self->m_window)), uri);
            } },
        { "reload", [](WebAppDelegate* self) { webkit_web_view_reload(self->m_webView); } },
        { "zoomReset", [](WebAppDelegate* self) { self->setZoom(1.0); } },
        { "zoomIn",
            [](WebAppDelegate* self) { self->setZoom(webkit_web_view_get_zoom_level(self->m_webView) + zoomStep); } },
        { "zoomOut",
            [](WebAppDelegate* self) { self->setZoom(webkit_web_view_get_zoom_level(self->m_webView) - zoomStep); } },
        { "toggleFullScreen",
            [](WebAppDelegate* self) {
                if (gtk_window_is_fullscreen(self->m_window))
                    gtk_window_unfullscreen(self->m_window);
                else
                    gtk_window_fullscreen(self->m_window);
            } },
        { "goBack", [](WebAppDelegate* self) { webkit_web_view_go_back(self->m_webView); } },
        { "goForward", [](WebAppDelegate* self) { webkit_web_view_go_forward(self->m_webView); } },
        { "goHome", [](WebAppDelegate* self) { self->load(self->m_launch.homeURL.text); } },
        { "openInBrowser",
            [](WebAppDelegate* self) {
                const char* uri = webkit_web_view_get_uri(self->m_webView);
                // Without a loaded page the home URL is opened instead.
                self->openExternally(uri && *uri ? uri : self->m_launch.homeURL.text);
            } },
        { "miniaturize",
            [](WebAppDelegate* self) {
                if (auto* window = gtk_application_get_active_window(self->m_application))
                    gtk_window_minimize(window);
            } },
        { "zoom",
            [](WebAppDelegate* self) {
                if (auto* window = gtk_application_get_active_window(self->m_application)) {
                    if (gtk_window_is_maximized(window))
                        gtk_window_unmaximize(window);
                    else
                        gtk_window_maximize(window);
                }
            } },
        { "close",
            [](WebAppDelegate* self) {
                if (auto* window = gtk_application_get_active_window(self->m_application))
                    gtk_window_close(window);
            } },
    };
    auto* map = G_ACTION_MAP(m_application);
    for (const auto& entry : entries) {
        GSimpleAction* action = g_simple_action_new(entry.action, nullptr);
        // Each action's user data is a heap pair of delegate and entry, freed by the closure's
        // destroy notify.
        g_signal_connect_data(
            action, "activate", gcallback(+[](GSimpleAction*, GVariant*, gpointer data) {
                auto* pair = static_cast<std::pair<WebAppDelegate*, const Entry*>*>(data);
                // Every action does nothing until the web view exists, so the entries that use
                // m_webView run only once it is set.
                if (pair->first->m_webView)
                    pair->second->activate(pair->first);
            }),
            new std::pair<WebAppDelegate*, const Entry*>(this, &entry),
            +[](gpointer data, GClosure*) { delete static_cast<std::pair<WebAppDelegate*, const Entry*>*>(data); },
            G_CONNECT_DEFAULT);
        g_action_map_add_action(map, G_ACTION(action));
        g_object_unref(action);
    }
    // A click on a notification: the instance and the page-side id it carries.
    GSimpleAction* clicked = g_simple_action_new(DesktopNotificationCenter::clickAction, G_VARIANT_TYPE("(ss)"));
    // The parameter is the (ss) tuple set as the notification's target; "&s" borrows the strings
    // from the variant.
    g_signal_connect_swapped(clicked, "activate", gcallback(+[](WebAppDelegate* self, GVariant* parameter) {
        const char *instance = nullptr, *id = nullptr;
        g_variant_get(parameter, "(&s&s)", &instance, &id);
        self->m_notifications->handleClick(textOrNothing(instance), textOrNothing(id));
    }),
        this);
    g_action_map_add_action(map, G_ACTION(clicked));
    g_object_unref(clicked);

    // The menu table becomes the window's primary menu: one section per menu,
    // with only the items this desktop can carry out.
    GMenu* primary = g_menu_new();
    // Items that are separators, or whose action was not registered above, are left out of their
    // section.
    for (const auto& menu : menuTable(m_launch.config.name, m_language)) {
        GMenu* section = g_menu_new();
        for (const auto& item : menu.items) {
            if (item.separator || !g_action_map_lookup_action(map, item.action.c_str()))
                continue;
            const std::string detailed = "app." + item.action;
            g_menu_append(section, item.title.c_str(), detailed.c_str());
            // Only items with a key binding get accelerators; an empty result from gtkAccelerator
            // means none.
            if (auto accelerator = gtkAccelerator(item); !accelerator.empty()) {
                const char* accelerators[] = { accelerator.c_str(), nullptr };
                gtk_application_set_accels_for_action(m_application, detailed.c_str(), accelerators);
            }
        }
        g_menu_append_section(primary, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    }
    // Ctrl+= zooms in too: "+" needs Shift on most keyboards.
    const char* zoomIn[] = { "<Control>plus", "<Control>equal", "<Control>KP_Add", nullptr };
    // This replaces any accelerators the table gave zoomIn with these three.
    gtk_application_set_accels_for_action(m_application, "app.zoomIn", zoomIn);
    // The application object owns the menu from here on, and buildWebView reads it back by this
    // key.
    g_object_set_data_full(G_OBJECT(m_application), "oskel-primary-menu", primary, g_object_unref);
}

void WebAppDelegate::buildWebView()
{
    // One persistent session per instance, keyed by its UUID: two instances
    // never share cookies or storage, and the same instance finds its own
    // again at every start.
    const std::string data = std::string(g_get_user_data_dir()) + "/oskel-web/" + m_id;
    const std::string cache = std::string(g_get_user_cache_dir()) + "/oskel-web/" + m_id;
    m_session = webkit_network_session_new(data.c_str(), cache.c_str());
    // Cookies go to an SQLite file inside the data directory, so they persist across starts.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(m_session),
        (data + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Downloads from the main view and from popups, which share this session, all pass through
    // downloadStarted.
    g_signal_connect(m_session, "download-started", gcallback(downloadStarted), this);

    WebKitSettings* settings = webkit_settings_new();
    // WebKit's default agent is kept and the application token appended after a space.
    const std::string agent = std::string(webkit_settings_get_user_agent(settings)) + " " + userAgentApplication;
    webkit_settings_set_user_agent(settings, agent.c_str());
    // Pages may open windows without a user gesture; createPopup decides where each one goes.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Pages post to the handler named "oskel", and each message arrives as the signal connected
    // below.
    webkit_user_content_manager_register_script_message_handler(content, "oskel", nullptr);
    g_signal_connect(content, "script-message-received::oskel",
        gcallback(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
            auto* self = static_cast<WebAppDelegate*>(data);
            // The value is serialized to JSON for the bridge; when serialization gives null the
            // message is dropped.
            char* json = jsc_value_to_json(value, 0);
            if (json)
                self->m_notifications->handleScriptMessage(json);
            g_free(json);
        }),
        this);
    const std::string shim = m_notifications->injectedScript();
    // Injected at document start into every frame, so the shim is in place before page scripts
    // run.
    WebKitUserScript* script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // Session, settings and content manager are set as construction properties; the local
    // references to settings and content are released right after.
    m_webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_session, "settings", settings,
        "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    connectView(m_webView);
    // A saved zoom, if any, is applied before the first load.
    if (auto zoom = m_defaults->pageZoom())
        webkit_web_view_set_zoom_level(m_webView, *zoom);
    g_signal_connect_swapped(
        m_webView, "notify::title", gcallback(+[](WebAppDelegate* self) { self->applyTitle(); }), this);

    m_window = GTK_WINDOW(gtk_application_window_new(m_application));
    auto size = m_defaults->windowSize().value_or(WindowSize { defaultWidth, defaultHeight });
    gtk_window_set_default_size(m_window, size.width, size.height);
    gtk_window_set_title(m_window, m_launch.config.name.c_str());
    // Closing the window keeps the program and the page; activating the
    // instance again shows it.
    gtk_window_set_hide_on_close(m_window, TRUE);
    // The header bar carries a title widget with a subtitle, which applyTitle fills from the page
    // title.
    GtkWidget* header = adw_header_bar_new();
    m_windowTitle = adw_window_title_new(m_launch.config.name.c_str(), "");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), m_windowTitle);
    GtkWidget* menuButton = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton), "open-menu-symbolic");
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(menuButton), TRUE);
    // The model stored by buildMenus, read back by the same key.
    gtk_menu_button_set_menu_model(
        GTK_MENU_BUTTON(menuButton), G_MENU_MODEL(g_object_get_data(G_OBJECT(m_application), "oskel-primary-menu")));
    // The tooltip is chosen by the interface language: Arabic text for Arabic, English otherwise.
    gtk_widget_set_tooltip_text(menuButton, m_language == UiLanguage::arabic ? "القائمة الرئيسية" : "Main Menu");
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), menuButton);
    gtk_window_set_titlebar(m_window, header);
    gtk_window_set_child(m_window, GTK_WIDGET(m_webView));
    // The view gets the keyboard focus, so keys reach the page at once.
    gtk_widget_grab_focus(GTK_WIDGET(m_webView));
}

void WebAppDelegate::connectView(WebKitWebView* view)
{
    // Used for the main view and for each popup view, so every view gets the same policy, dialog
    // and close handling.
    g_signal_connect(view, "decide-policy", gcallback(decidePolicy), this);
    g_signal_connect(view, "create", gcallback(createPopup), this);
    g_signal_connect(view, "script-dialog", gcallback(scriptDialog), this);
    g_signal_connect(view, "run-file-chooser", gcallback(runFileChooser), this);
    g_signal_connect(view, "permission-request",
        gcallback(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
            // Pages get notifications through the injected shim; nothing else
            // (camera, location, …) is granted without a question we ask.
            webkit_permission_request_deny(request);
            // TRUE marks the request as handled, so no further handler answers it.
            return TRUE;
        }),
        this);
    // A terminated web process is answered with a reload of the same view.
    g_signal_connect(view, "web-process-terminated",
        gcallback(
            +[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) { webkit_web_view_reload(view); }),
        this);
    g_signal_connect(view, "close", gcallback(+[](WebKitWebView* view, gpointer data) {
        auto* self = static_cast<WebAppDelegate*>(data);
        // Only popup windows are destroyed; a close from the main view matches no popup and does
        // nothing.
        for (auto popup = self->m_popups.begin(); popup != self->m_popups.end(); ++popup) {
            if (gtk_window_get_child(*popup) == GTK_WIDGET(view)) {
                GtkWindow* window = *popup;
                self->m_popups.erase(popup);
                gtk_window_destroy(window);
                return;
            }
        }
    }),
        this);
}

void WebAppDelegate::applyTitle()
{
    const char* title = webkit_web_view_get_title(m_webView);
    // web::applyTitle derives the window title, subtitle and badge from the page title; the badge
    // is sent only when changesBadge is set.
    auto presentation = web::applyTitle(title ? title : "", m_launch.config.name, m_notifications->pageControlsBadge());
    gtk_window_set_title(m_window, presentation.windowTitle.c_str());
    adw_window_title_set_title(ADW_WINDOW_TITLE(m_windowTitle), presentation.windowTitle.c_str());
    adw_window_title_set_subtitle(ADW_WINDOW_TITLE(m_windowTitle), presentation.subtitle.c_str());
    if (presentation.changesBadge)
        m_center->setBadge(presentation.badge);
}

void WebAppDelegate::showBringForward(const std::optional<std::string>& id)
{
    if (!m_window)
        return;
    gtk_window_present(m_window);
    // With an id, the page is told which notification was clicked, after the window is presented.
    if (id)
        webkit_web_view_evaluate_javascript(
            m_webView, notificationClickScript(*id).c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebAppDelegate::load(const std::string& url)
{
    // WebKit's own time-out for a request is the protocol default of 60 s.
    webkit_web_view_load_uri(m_webView, url.c_str());
}

void WebAppDelegate::setZoom(double zoom)
{
    webkit_web_view_set_zoom_level(m_webView, clampZoom(zoom));
    // The level is read back after clamping, so the stored value is the one WebKit applied.
    m_defaults->setPageZoom(webkit_web_view_get_zoom_level(m_webView));
}

void WebAppDelegate::clearData()
{
    showAlert(
        m_window, clearDataQuestion(m_launch.config.name, m_language),
        [this](const AlertAnswer& answer) {
            // Only the first button, shown as the destructive default, clears anything.
            if (answer.button != 0)
                return;
            // Clears all website data of this instance's session; when done, the saved last URL is
            // removed and the home page loaded, whatever the finish call reports.
            webkit_website_data_manager_clear(
                webkit_network_session_get_website_data_manager(m_session), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
                +[](GObject* manager, GAsyncResult* result, gpointer data) {
                    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
                    auto* self = static_cast<WebAppDelegate*>(data);
                    self->m_defaults->removeLastURL();
                    self->load(self->m_launch.homeURL.text);
                },
                this);
        },
        std::nullopt, true);
}

void WebAppDelegate::openExternally(const std::string& url)
{
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

GtkWindow* WebAppDelegate::windowOf(WebKitWebView* view) const
{
    auto* root = gtk_widget_get_root(GTK_WIDGET(view));
    // A view that is not yet inside a window falls back to the main window.
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : m_window;
}

gboolean WebAppDelegate::decidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<WebAppDelegate*>(data);
    // For responses, what WebKit can display is shown and anything else is downloaded.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_download(decision);
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = webkit_navigation_action_get_request(action);
    auto url = textOrNothing(request ? webkit_uri_request_get_uri(request) : nullptr);
    // Navigations follow navigationActionPolicy; every path returns TRUE, so the decision made
    // here is the one WebKit uses.
    switch (navigationActionPolicy(false, url)) {
    case NavigationDecision::download:
        webkit_policy_decision_download(decision);
        break;
    case NavigationDecision::allow:
        webkit_policy_decision_use(decision);
        break;
    case NavigationDecision::openExternally:
        self->openExternally(*url);
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

GtkWidget* WebAppDelegate::createPopup(WebKitWebView* view, WebKitNavigationAction* action, gpointer data)
{
    auto* self = static_cast<WebAppDelegate*>(data);
    auto* request = webkit_navigation_action_get_request(action);
    auto url = textOrNothing(request ? webkit_uri_request_get_uri(request) : nullptr);
    // An empty URL counts as no URL for popupPolicy and hostOrName.
    if (url && url->empty())
        url.reset();
    bool linkActivation = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // Returning null creates no view, so the page gets no new window.
    if (popupPolicy(linkActivation, url, self->m_launch.homeURL.host) == PopupDecision::openExternally) {
        self->openExternally(*url);
        return nullptr;
    }
    // The popup shares the main view's session, settings and injected script.
    auto* popupView = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "settings", webkit_web_view_get_settings(view),
            "user-content-manager", webkit_web_view_get_user_content_manager(view), nullptr));
    self->connectView(popupView);
    // The title is worked out now from the request URL and kept on the view until ready-to-show
    // builds the window.
    g_object_set_data_full(
        G_OBJECT(popupView), "oskel-title", g_strdup(hostOrName(url, self->m_launch.config.name).c_str()), g_free);
    g_signal_connect(popupView, "ready-to-show", gcallback(+[](WebKitWebView* popupView, gpointer data) {
        auto* self = static_cast<WebAppDelegate*>(data);
        GdkRectangle geometry {};
        webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popupView), &geometry);
        // A width or height of zero or less counts as unspecified, and popupSize picks that
        // dimension.
        auto size = popupSize(geometry.width > 0 ? std::optional(geometry.width) : std::nullopt,
            geometry.height > 0 ? std::optional(geometry.height) : std::nullopt);
        GtkWindow* window = GTK_WINDOW(gtk_application_window_new(self->m_application));
        gtk_window_set_default_size(window, size.width, size.height);
        gtk_window_set_title(window, static_cast<const char*>(g_object_get_data(G_OBJECT(popupView), "oskel-title")));
        gtk_window_set_child(window, GTK_WIDGET(popupView));
        // Tracked so that shutdown and the view's close signal can destroy it.
        self->m_popups.push_back(window);
        g_signal_connect(window, "close-request", gcallback(+[](GtkWindow* window, gpointer data) -> gboolean {
            auto& popups = static_cast<WebAppDelegate*>(data)->m_popups;
            std::erase(popups, window);
            // FALSE lets GTK close the window as usual once it has left the list.
            return FALSE;
        }),
            self);
        gtk_window_present(window);
    }),
        self);
    return GTK_WIDGET(popupView);
}

gboolean WebAppDelegate::scriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
    auto* self = static_cast<WebAppDelegate*>(data);
    // Confirm is the starting kind, so every dialog type other than alert and prompt is handled as
    // a confirm.
    auto kind = ScriptDialogKind::confirm;
    std::optional<std::string> promptText;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        kind = ScriptDialogKind::alert;
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        kind = ScriptDialogKind::prompt;
        // A prompt always gets a field, empty when the page gave no default text.
        promptText = textOrNothing(webkit_script_dialog_prompt_get_default_text(dialog)).value_or("");
        break;
    default:
        break;
    }
    auto text
        = web::scriptDialog(kind, hostOrName(textOrNothing(webkit_web_view_get_uri(view)), self->m_launch.config.name),
            webkit_script_dialog_get_message(dialog), self->m_language);
    // The dialog is referenced so it outlives this handler; the answer callback closes it and
    // drops that reference.
    webkit_script_dialog_ref(dialog);
    showAlert(
        self->windowOf(view), text,
        [dialog, kind](const AlertAnswer& answer) {
            if (kind == ScriptDialogKind::prompt) {
                // A cancelled prompt sets no text.
                if (answer.button == 0)
                    webkit_script_dialog_prompt_set_text(dialog, answer.text.c_str());
            } else if (kind == ScriptDialogKind::confirm)
                webkit_script_dialog_confirm_set_confirmed(dialog, answer.button == 0);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        },
        promptText);
    // TRUE tells WebKit the dialog is handled here and answered later.
    return TRUE;
}

gboolean WebAppDelegate::runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data)
{
    auto* self = static_cast<WebAppDelegate*>(data);
    GtkFileChooserNative* chooser
        = gtk_file_chooser_native_new(nullptr, self->windowOf(view), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(
        GTK_FILE_CHOOSER(chooser), webkit_file_chooser_request_get_select_multiple(request));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The request is referenced until the response handler answers it, and that handler also
    // releases the chooser.
    g_object_ref(request);
    g_signal_connect(chooser, "response", gcallback(+[](GtkNativeDialog* chooser, int response, gpointer data) {
        auto* request = static_cast<WebKitFileChooserRequest*>(data);
        if (response == GTK_RESPONSE_ACCEPT) {
            GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
            std::vector<std::string> paths;
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                GFile* file = G_FILE(g_list_model_get_item(files, i));
                // Files that have no local path are skipped.
                if (char* path = g_file_get_path(file)) {
                    paths.emplace_back(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
            g_object_unref(files);
            std::vector<const char*> list;
            for (const auto& path : paths)
                list.push_back(path.c_str());
            // WebKit takes a null-terminated array; the strings stay alive in paths until the call
            // returns.
            list.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, list.data());
        } else
            webkit_file_chooser_request_cancel(request);
        g_object_unref(request);
        g_object_unref(chooser);
    }),
        request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

void WebAppDelegate::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data)
{
    // Overwriting an existing file is turned off for every download.
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination",
        gcallback(+[](WebKitDownload* download, const char* suggested, gpointer) -> gboolean {
            const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
            // Falls back to the temporary directory when no download directory is set.
            std::filesystem::path folder = downloads && *downloads ? downloads : g_get_tmp_dir();
            // downloadDestination picks the final path in that folder, checking names with
            // itemExists.
            auto destination = downloadDestination(folder, suggested ? suggested : "", itemExists);
            webkit_download_set_destination(download, destination.c_str());
            return TRUE;
        }),
        data);
    // When a download finishes, the window asks for attention.
    g_signal_connect(download, "finished",
        gcallback(+[](WebKitDownload*, gpointer data) { static_cast<WebAppDelegate*>(data)->requestAttention(); }),
        data);
}

void WebAppDelegate::requestAttention()
{
    // Asks once for the user's attention when the window is in the
    // background: on X11 the urgency hint, taken back when the window is
    // focused. Wayland has no such request.
    if (!m_window || gtk_window_is_active(m_window))
        return;
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return;
    gdk_x11_surface_set_urgency_hint(surface, TRUE);
    // Connected with null data, which is what the disconnect by function in clearUrgencyWhenActive
    // matches.
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(clearUrgencyWhenActive), nullptr);
#endif
}

} // namespace oskel::web
