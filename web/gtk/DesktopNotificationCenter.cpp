/*
 * Implements the NotificationCenter interface on GApplication and the session bus. The permission
 * question becomes a dialog in which the first button means granted. Notifications are sent under
 * the request's identifier, so removeDelivered withdraws them by that same identifier. The badge
 * goes out as a launcher-entry Update signal naming the instance's desktop file. The main window
 * is fetched through a callback on each use, so it may still be null when the center is built.
 */
#include "DesktopNotificationCenter.hpp"

#include "Alert.hpp"

namespace oskel::web {

DesktopNotificationCenter::DesktopNotificationCenter(GApplication* application, std::string applicationId,
    std::string instanceName, UiLanguage language, std::function<GtkWindow*()> mainWindow)
    : m_application(application)
    , m_applicationId(std::move(applicationId))
    , m_name(std::move(instanceName))
    , m_language(language)
    , m_mainWindow(std::move(mainWindow))
{
}

void DesktopNotificationCenter::requestAuthorization(std::function<void(bool granted)> answer)
{
    showAlert(m_mainWindow(), notificationPermissionQuestion(m_name, m_language),
        [answer = std::move(answer)](const AlertAnswer& chosen) { answer(chosen.button == 0); });
}

void DesktopNotificationCenter::add(const NotificationRequest& request)
{
    // The page is in view: the notification would only repeat it.
    if (auto* window = m_mainWindow(); window && gtk_window_is_active(window))
        return;
    GNotification* notification = g_notification_new(request.title.c_str());
    if (!request.body.empty())
        g_notification_set_body(notification, request.body.c_str());
    // The click target is the detailed action "app.notification-clicked" with an (ss) tuple of
    // instance and page id, which the application's action of that name unpacks.
    g_notification_set_default_action_and_target_value(notification, (std::string("app.") + clickAction).c_str(),
        g_variant_new("(ss)", request.instance.c_str(), request.pageId.c_str()));
    g_application_send_notification(m_application, request.identifier.c_str(), notification);
    g_object_unref(notification);
}

void DesktopNotificationCenter::removeDelivered(const std::string& identifier)
{
    g_application_withdraw_notification(m_application, identifier.c_str());
}

void DesktopNotificationCenter::setBadge(const BadgeLabel& badge)
{
    GDBusConnection* connection = g_application_get_dbus_connection(m_application);
    // With no bus connection there is nowhere to send the signal, and the badge is skipped.
    if (!connection)
        return;
    auto state = launcherEntryState(badge);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(state.count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(state.countVisible));
    g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(state.urgent));
    const std::string uri = "application://" + m_applicationId + ".desktop";
    g_dbus_connection_emit_signal(connection, nullptr, launcherEntryPath, "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
}

} // namespace oskel::web
