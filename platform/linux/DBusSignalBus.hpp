#pragma once

#include "platform/SignalBus.hpp"

#include <gio/gio.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::platform {

// Signals travel as D-Bus broadcasts on the session bus. A name such as
// "com.norvane.oskel.web.didLaunch" becomes interface "com.norvane.oskel.web"
// and member "didLaunch" on the object path "/com/norvane/oskel/web"; "no
// object" is a signal without arguments, an object one string argument.
class DBusSignalBus final : public SignalBus {
public:
    // A bus of its own at `address` (tests use a private daemon); nothing when
    // it cannot be reached.
    static std::unique_ptr<DBusSignalBus> connect(const std::string& address);

    // Takes a reference to `connection`.
    explicit DBusSignalBus(GDBusConnection* connection);
    ~DBusSignalBus() override;
    DBusSignalBus(const DBusSignalBus&) = delete;
    DBusSignalBus& operator=(const DBusSignalBus&) = delete;

    void post(std::string_view name, std::optional<std::string_view> object) override;
    SignalSubscription observe(
        std::string_view name, std::function<void(const std::optional<std::string>& object)> handler) override;

    static constexpr const char* objectPath = "/com/norvane/oskel/web";

    // The interface and member a name maps to; nothing for a name that is not
    // a valid D-Bus interface followed by a member.
    struct Address {
        std::string interface;
        std::string member;
    };
    static std::optional<Address> address(std::string_view name);

private:
    GDBusConnection* m_connection;
};

} // namespace oskel::platform
