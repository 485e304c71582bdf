#pragma once

#include "TitleBadge.hpp"
#include "WebDefaults.hpp"
#include "common/Uuid.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::web {

// A system notification as the runtime posts it. `identifier` names it to
// the desktop (a newer one with the same identifier replaces the older);
// `pageId` and `instance` come back when it is clicked.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    std::string threadIdentifier; // the tag; empty when none
    std::string pageId;
    std::string instance;

    bool operator==(const NotificationRequest&) const = default;
};

// What the bridge needs of the desktop.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Asks the user whether this instance may show notifications; `answer`
    // is called once, later, with the decision.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    virtual void add(const NotificationRequest& request) = 0;
    virtual void removeDelivered(const std::string& identifier) = 0;
    virtual void setBadge(const BadgeLabel& badge) = 0;
};

// The runtime's side of the page's Notification API: it keeps the instance's
// permission, posts notifications, sets the badge and sends clicks back into
// the right page (through `postActivate` when the click belongs to another
// instance's process).
class NotificationBridge {
public:
    struct Callbacks {
        std::function<void(const std::string& script)> evaluate;
        std::function<void(const std::optional<std::string>& id)> bringForward;
        std::function<void(const std::string& instance, const std::optional<std::string>& id)> postActivate;
    };

    NotificationBridge(const Uuid& instanceID, WebDefaults& defaults, NotificationCenter& center, Callbacks callbacks);

    // A message the page posted, as JSON. Anything but an object with a
    // known "type" and the keys that type needs is ignored.
    void handleScriptMessage(std::string_view json);
    // The user clicked a notification carrying these entries.
    void handleClick(const std::optional<std::string>& instance, const std::optional<std::string>& id);

    std::string storedPermission() const { return m_defaults.notificationPermission(); }
    bool pageControlsBadge() const { return m_pageControlsBadge; }
    // The shim with the permission as stored now.
    std::string injectedScript() const;

private:
    void postNotification(
        const std::string& id, const std::string& title, const std::string& body, const std::string& tag);

    std::string m_instance;
    WebDefaults& m_defaults;
    NotificationCenter& m_center;
    Callbacks m_callbacks;
    bool m_pageControlsBadge = false;
    // Answers outstanding from the user, so a page asking twice gets one
    // question.
    bool m_asking = false;
};

} // namespace oskel::web
