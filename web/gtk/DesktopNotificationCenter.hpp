#pragma once

#include "web/NotificationBridge.hpp"
#include "web/WebTexts.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <string>

namespace oskel::web {

// The notification bridge's desktop: notifications through GNotification
// (their click comes back as the action "app.notification-clicked" with the
// instance and the page-side id), the badge as the launcher-entry signal for
// the instance's desktop entry, and the permission question as a dialog over
// the main window.
class DesktopNotificationCenter final : public NotificationCenter {
public:
    DesktopNotificationCenter(GApplication* application, std::string applicationId, std::string instanceName,
        UiLanguage language, std::function<GtkWindow*()> mainWindow);

    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void add(const NotificationRequest& request) override;
    void removeDelivered(const std::string& identifier) override;
    void setBadge(const BadgeLabel& badge) override;

    static constexpr const char* clickAction = "notification-clicked";
    static constexpr const char* launcherEntryPath = "/com/norvane/oskel/web/LauncherEntry";

private:
    GApplication* m_application;
    std::string m_applicationId;
    std::string m_name;
    UiLanguage m_language;
    std::function<GtkWindow*()> m_mainWindow;
};

} // namespace oskel::web
