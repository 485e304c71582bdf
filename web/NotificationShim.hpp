#pragma once

#include <string>
#include <string_view>

namespace oskel::web {

// The script injected at document start into every frame: it gives pages the
// Notification API, the permissions query for "notifications" and the app
// badge, all forwarded to the runtime's "oskel" message handler. The text
// holds "%PERMISSION%" where the permission goes.
std::string_view notificationShim();

// The shim with the permission put in. Only "granted", "denied" and
// "default" can get into the script; anything else becomes "default".
std::string injectedNotificationScript(std::string_view permission);

// The script that fires a notification's click handler in the page, and the
// one that answers waiting permission requests. Both pass their text as a
// properly escaped string literal, so no id can break out of it.
std::string notificationClickScript(std::string_view id);
std::string permissionResolveScript(std::string_view permission);

// A permission text, or "default" for anything that is not one.
std::string_view knownPermission(std::string_view permission);

} // namespace oskel::web
