#pragma once

#include "NavigationPolicy.hpp"
#include "common/Uuid.hpp"
#include "platform/UserDefaults.hpp"

#include <optional>
#include <string>

namespace oskel::web {

// The runtime's own defaults domain; every runtime process shares it, each
// touching only the keys of its instance.
inline constexpr std::string_view webDefaultsDomain = "com.norvane.oskel.web";

// One instance's values in that domain. A value of the wrong type reads as
// absent, so a damaged file cannot stop the runtime; a change that cannot be
// stored is dropped (the runtime has nobody to tell), and false says so.
class WebDefaults {
public:
    WebDefaults(platform::UserDefaults& defaults, const Uuid& id);

    std::string lastURLKey() const { return "lastURL." + m_id; }
    std::string pageZoomKey() const { return "pageZoom." + m_id; }
    std::string notificationPermissionKey() const { return "notificationPermission." + m_id; }
    std::string windowSizeKey() const { return "windowSize." + m_id; }

    std::optional<std::string> lastURL() const;
    bool setLastURL(const std::string& url);
    bool removeLastURL();

    // The stored zoom when it is a number above 0, kept within the zoom range.
    std::optional<double> pageZoom() const;
    bool setPageZoom(double zoom);

    // "default", "granted" or "denied"; anything else stored reads as
    // "default".
    std::string notificationPermission() const;
    bool setNotificationPermission(std::string_view permission);

    // The main window's size at the last termination, when sensible.
    std::optional<WindowSize> windowSize() const;
    bool setWindowSize(WindowSize size);

private:
    bool store(const std::string& key, const std::optional<PlistValue>& value);

    platform::UserDefaults& m_defaults;
    std::string m_id;
};

} // namespace oskel::web
