#pragma once

#include "common/Uuid.hpp"
#include "platform/SignalBus.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace oskel::web {

// The object of an activate signal for `instance`: nothing when it is not a
// text or names another instance (exact, upper-case comparison), else the
// notification id after the first "|" (absent when there is none or it is
// empty).
std::optional<std::optional<std::string>> activateRequest(
    const std::optional<std::string>& object, std::string_view instance);

// The runtime's side of the signals between the programs: it announces its
// launch (and again at every ping) and its termination, quits when Oskel asks,
// comes forward when another runtime passes it a notification click, and
// passes on clicks that belong to other instances. Without a bus nothing is
// sent or received, and the runtime works alone.
class WebInstanceSignals {
public:
    explicit WebInstanceSignals(platform::SignalBus* bus, pid_t processID);

    // Observes ping, activate and quit, then announces the launch.
    void start(const Uuid& instanceID, std::function<void(const std::optional<std::string>& id)> activate,
        std::function<void()> quit);
    void announceLaunch();
    // Announces the termination and stops observing.
    void stop();
    void postActivate(std::string_view instance, const std::optional<std::string>& id);

    const std::optional<Uuid>& instanceID() const { return m_instanceID; }

private:
    platform::SignalBus* m_bus;
    pid_t m_processID;
    std::optional<Uuid> m_instanceID;
    std::vector<platform::SignalSubscription> m_observers;
};

} // namespace oskel::web
