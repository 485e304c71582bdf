/*
 * Connects a page's notification script to the desktop's notification centre for one instance. The
 * injected script starts from the permission stored in WebDefaults; the page sends JSON messages
 * that handleScriptMessage turns into permission requests, notifications, closes and badges,
 * answering through the evaluate callback. Clicks come back through handleClick, which brings this
 * window forward or forwards the click to the instance it belongs to.
 */
#include "NotificationBridge.hpp"

#include "NotificationShim.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace oskel::web {

NotificationBridge::NotificationBridge(
    const Uuid& instanceID, WebDefaults& defaults, NotificationCenter& center, Callbacks callbacks)
    : m_instance(instanceID.uuidString())
    , m_defaults(defaults)
    , m_center(center)
    , m_callbacks(std::move(callbacks))
{
}

std::string NotificationBridge::injectedScript() const { return injectedNotificationScript(storedPermission()); }

namespace {

    // The fallback covers both a missing key and a value that is not a string.
    std::string textOr(const nlohmann::json& message, const char* key, std::string fallback = {})
    {
        auto entry = message.find(key);
        return entry != message.end() && entry->is_string() ? entry->get<std::string>() : fallback;
    }

    // A page number truncated toward zero, saturating instead of overflowing.
    std::int64_t integerValue(const nlohmann::json& message)
    {
        auto entry = message.find("value");
        if (entry == message.end() || !entry->is_number())
            return 0;
        // An unsigned value above the int64 maximum saturates; any other integer is taken as is.
        if (entry->is_number_integer())
            return entry->is_number_unsigned() && entry->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()
                ? std::numeric_limits<std::int64_t>::max()
                : entry->get<std::int64_t>();
        double value = std::trunc(entry->get<double>());
        if (std::isnan(value))
            return 0;
        // Limits just below the int64 range: 9.3e18 saturates to the maximum; 3.9 gives 3 and -3.9
        // gives -3.
        if (value >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (value <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(value);
    }

} // namespace

void NotificationBridge::handleScriptMessage(std::string_view json)
{
    // Parsing without exceptions: malformed JSON gives a discarded value, which is not an object
    // and is ignored.
    auto message = nlohmann::json::parse(json, nullptr, false);
    if (!message.is_object())
        return;
    auto type = message.find("type");
    if (type == message.end() || !type->is_string())
        return;
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "requestPermission") {
        // A decision already taken is the answer; the user is asked once.
        if (storedPermission() != "default") {
            m_callbacks.evaluate(permissionResolveScript(storedPermission()));
            return;
        }
        // While a request is open, later requests get no answer of their own; the one reply
        // evaluates the resolve script for the page.
        if (m_asking)
            return;
        m_asking = true;
        // The callback uses this, so the bridge must live until the authorization answer arrives.
        m_center.requestAuthorization([this](bool granted) {
            m_asking = false;
            m_defaults.setNotificationPermission(granted ? "granted" : "denied");
            m_callbacks.evaluate(permissionResolveScript(storedPermission()));
        });
    } else if (kind == "notify") {
        // A notification without an id gets a fresh random UUID.
        postNotification(textOr(message, "id", Uuid::random().uuidString()), textOr(message, "title"),
            textOr(message, "body"), textOr(message, "tag"));
    } else if (kind == "close") {
        if (auto id = message.find("id"); id != message.end() && id->is_string())
            m_center.removeDelivered(id->get<std::string>());
    } else if (kind == "badge") {
        // Remembers that the page has set the badge itself.
        m_pageControlsBadge = true;
        m_center.setBadge(badgeForValue(integerValue(message)));
    }
}

void NotificationBridge::postNotification(
    const std::string& id, const std::string& title, const std::string& body, const std::string& tag)
{
    if (storedPermission() != "granted")
        return;
    // A tagged notification is identified by the instance id, ".tag." and the tag, so every
    // notification with the same tag in this instance gets the same identifier; an untagged one
    // uses its own id.
    m_center.add({ tag.empty() ? id : m_instance + ".tag." + tag, title, body, tag, id, m_instance });
}

void NotificationBridge::handleClick(const std::optional<std::string>& instance, const std::optional<std::string>& id)
{
    // A click with no instance counts as this instance's.
    if (instance && *instance != m_instance) {
        m_callbacks.postActivate(*instance, id);
        return;
    }
    m_callbacks.bringForward(id);
}

} // namespace oskel::web
