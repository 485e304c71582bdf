#pragma once

#include "DesktopNotificationCenter.hpp"
#include "web/LaunchConfig.hpp"
#include "web/NotificationBridge.hpp"
#include "web/WebDefaults.hpp"
#include "web/WebInstanceSignals.hpp"
#include "web/WebTexts.hpp"

#include <memory>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace oskel::platform {
class SignalBus;
class UserDefaults;
}

namespace oskel::web {

// One running web instance: the application (unique per instance, so a
// second start brings this window forward), its main window with the site,
// the popups pages open, and the instance's own website data. Every decision
// is made by the toolkit-free rules beside this folder; this class only
// connects them to GTK and WebKit.
class WebAppDelegate {
public:
    explicit WebAppDelegate(LaunchConfig launch);
    ~WebAppDelegate();
    WebAppDelegate(const WebAppDelegate&) = delete;
    WebAppDelegate& operator=(const WebAppDelegate&) = delete;

    // Runs the application until it quits; the exit status.
    int run();

    // Shown when there is no usable instance; returns once it is dismissed.
    static int runStartupRefusal();

private:
    void startup();
    void shutdown();
    void buildMenus();
    void buildWebView();
    void connectView(WebKitWebView* view);
    void applyTitle();
    void showBringForward(const std::optional<std::string>& id);
    void load(const std::string& url);
    void setZoom(double zoom);
    void clearData();
    void openExternally(const std::string& url);
    GtkWindow* windowOf(WebKitWebView* view) const;
    void requestAttention();

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* createPopup(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean runFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer);
    static void downloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);

    LaunchConfig m_launch;
    std::string m_id; // the instance UUID's canonical text
    std::string m_applicationId;
    UiLanguage m_language;
    std::unique_ptr<platform::UserDefaults> m_userDefaults;
    std::unique_ptr<WebDefaults> m_defaults;
    std::unique_ptr<platform::SignalBus> m_bus;
    std::unique_ptr<WebInstanceSignals> m_signals;
    std::unique_ptr<DesktopNotificationCenter> m_center;
    std::unique_ptr<NotificationBridge> m_notifications;

    GtkApplication* m_application = nullptr;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_windowTitle = nullptr;
    WebKitWebView* m_webView = nullptr;
    WebKitNetworkSession* m_session = nullptr;
    std::vector<GtkWindow*> m_popups;
    bool m_started = false;
};

} // namespace oskel::web
