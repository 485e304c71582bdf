/*
 * Connects one runtime process to the signal bus it shares with other programs. start records the
 * instance, subscribes to ping, activate and quit, and announces the launch as "UUID|pid"; stop
 * announces the termination and drops the subscriptions. postActivate writes the "instance|id"
 * form that activateRequest parses on the receiving side.
 */
#include "WebInstanceSignals.hpp"

#include "common/WebSignalNames.hpp"

#include <algorithm>

namespace oskel::web {

std::optional<std::optional<std::string>> activateRequest(
    const std::optional<std::string>& object, std::string_view instance)
{
    if (!object)
        return std::nullopt;
    // Split once, at the first bar that ends a non-empty piece: empty pieces
    // are dropped (so leading bars vanish), and the id after the split may
    // hold bars of its own.
    std::string_view text = *object;
    // Example: "||ABC|n1|x" loses its leading bars and splits into "ABC" and "n1|x". "ABC|" or a
    // bare "ABC" gives an activation without an id.
    text.remove_prefix(std::min(text.find_first_not_of('|'), text.size()));
    auto bar = text.find('|');
    std::string_view first = text.substr(0, bar);
    std::string_view second = bar == std::string_view::npos ? std::string_view {} : text.substr(bar + 1);
    if (first.empty() || first != instance)
        return std::nullopt;
    // The outer optional says the signal is for this instance; the inner one carries the
    // notification id, if there is one.
    return second.empty() ? std::optional<std::string>() : std::optional<std::string>(std::string(second));
}

WebInstanceSignals::WebInstanceSignals(platform::SignalBus* bus, pid_t processID)
    : m_bus(bus)
    , m_processID(processID)
{
}

void WebInstanceSignals::start(const Uuid& instanceID,
    std::function<void(const std::optional<std::string>& id)> activate, std::function<void()> quit)
{
    // The id is recorded before the bus check, so instanceID() is set even when the runtime works
    // alone.
    m_instanceID = instanceID;
    if (!m_bus)
        return;
    const std::string me = instanceID.uuidString();
    // The ping observer captures this, so the object must outlive its subscriptions unless stop
    // has cleared them.
    m_observers.push_back(m_bus->observe(webSignalNames::ping, [this](const auto&) { announceLaunch(); }));
    m_observers.push_back(
        m_bus->observe(webSignalNames::activate, [me, activate = std::move(activate)](const auto& object) {
            if (auto request = activateRequest(object, me))
                activate(*request);
        }));
    m_observers.push_back(m_bus->observe(webSignalNames::quit, [me, quit = std::move(quit)](const auto& object) {
        if (object && *object == me)
            quit();
    }));
    announceLaunch();
}

void WebInstanceSignals::announceLaunch()
{
    if (m_bus && m_instanceID)
        m_bus->post(webSignalNames::didLaunch, m_instanceID->uuidString() + "|" + std::to_string(m_processID));
}

void WebInstanceSignals::stop()
{
    if (m_bus && m_instanceID)
        m_bus->post(webSignalNames::didTerminate, m_instanceID->uuidString());
    m_observers.clear();
}

void WebInstanceSignals::postActivate(std::string_view instance, const std::optional<std::string>& id)
{
    if (!m_bus)
        return;
    std::string object(instance);
    if (id)
        object += "|" + *id;
    m_bus->post(webSignalNames::activate, object);
}

} // namespace oskel::web
