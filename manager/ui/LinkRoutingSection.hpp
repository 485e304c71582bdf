#pragma once

#include "manager/ui/ChangeSignal.hpp"
#include "manager/ui/UiServices.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oskel {

// The "Sign-in Links" section: whether Oskel receives the sign-in links of an
// instance's app, so that each goes to the copy the user signs in with.
// Switching takes effect at once, without Save.
class LinkRoutingSection {
public:
    LinkRoutingSection(UiServices& services, const Instance& instance);
    ~LinkRoutingSection();

    ChangeSignal changed;

    // Shown for app instances whose app is known and declares schemes.
    bool shown() const { return !m_schemes.empty() && m_services.routingSystem && m_services.routingHelper; }
    const std::vector<std::string>& schemes() const { return m_schemes; }
    std::string caption() const;
    // On when Oskel handles every one of the schemes.
    bool isOn() const { return m_isOn; }
    // While a switch runs; the toggle is disabled.
    bool busy() const { return m_busy; }
    const std::optional<std::string>& error() const { return m_error; }

    // Makes Oskel or the app the schemes' handler in the background, then
    // writes or removes the routes files of the app's instances.
    void setOn(bool on);

private:
    bool readIsOn() const;

    UiServices& m_services;
    Instance m_instance;
    std::vector<std::string> m_schemes;
    bool m_isOn = false;
    bool m_busy = false;
    std::optional<std::string> m_error;
    // The background work's continuation runs only while this lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace oskel
