#include "DBusSignalBus.hpp"

#include <memory>

namespace oskel::platform {

namespace {

    struct Observer {
        std::function<void(const std::optional<std::string>&)> handler;
    };

    void deliver(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
    {
        auto* observer = static_cast<Observer*>(data);
        // Anyone on the bus can send anything: only the two shapes the
        // programs post are objects; everything else is dropped here.
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE_UNIT)) {
            observer->handler(std::nullopt);
        } else if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
            const gchar* text = nullptr;
            g_variant_get(parameters, "(&s)", &text);
            observer->handler(std::string(text));
        }
    }

    void freeObserver(gpointer data) { delete static_cast<Observer*>(data); }

} // namespace

DBusSignalBus::DBusSignalBus(GDBusConnection* connection)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection)))
{
}

DBusSignalBus::~DBusSignalBus() { g_object_unref(m_connection); }

std::optional<DBusSignalBus::Address> DBusSignalBus::address(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    Address result { std::string(name.substr(0, dot)), std::string(name.substr(dot + 1)) };
    if (!g_dbus_is_interface_name(result.interface.c_str()) || !g_dbus_is_member_name(result.member.c_str()))
        return std::nullopt;
    return result;
}

void DBusSignalBus::post(std::string_view name, std::optional<std::string_view> object)
{
    auto target = address(name);
    if (!target)
        return;
    GVariant* parameters = nullptr;
    if (object) {
        // D-Bus strings must be UTF-8 without NUL; such an object cannot be
        // sent and no receiver could have made sense of it anyway.
        std::string text(*object);
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return;
        parameters = g_variant_new("(s)", text.c_str());
    }
    GError* error = nullptr;
    if (g_dbus_connection_emit_signal(
            m_connection, nullptr, objectPath, target->interface.c_str(), target->member.c_str(), parameters, &error)) {
        // A runtime announces its end just before it exits: the message must
        // have left the process by then.
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
    }
    g_clear_error(&error);
}

SignalSubscription DBusSignalBus::observe(
    std::string_view name, std::function<void(const std::optional<std::string>&)> handler)
{
    auto target = address(name);
    if (!target)
        return {};
    auto* observer = new Observer { std::move(handler) };
    guint id = g_dbus_connection_signal_subscribe(m_connection, nullptr, target->interface.c_str(),
        target->member.c_str(), objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, deliver, observer, freeObserver);
    // The match rule goes to the bus asynchronously; a call answered after
    // it proves the bus has it, so a post made from now on is delivered.
    GVariant* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    if (reply)
        g_variant_unref(reply);
    GDBusConnection* connection = G_DBUS_CONNECTION(g_object_ref(m_connection));
    return SignalSubscription([connection, id] {
        // GLib checks that a subscription still exists before each delivery,
        // so nothing reaches the handler after this.
        g_dbus_connection_signal_unsubscribe(connection, id);
        g_object_unref(connection);
    });
}

std::unique_ptr<DBusSignalBus> DBusSignalBus::connect(const std::string& address)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return nullptr;
    }
    auto bus = std::make_unique<DBusSignalBus>(connection);
    g_object_unref(connection);
    return bus;
}

std::unique_ptr<SignalBus> sessionSignalBus()
{
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return nullptr;
    }
    // The shared connection would end the whole process when the bus goes
    // away; losing the signals is the lesser harm.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    auto bus = std::make_unique<DBusSignalBus>(connection);
    g_object_unref(connection);
    return bus;
}

} // namespace oskel::platform
