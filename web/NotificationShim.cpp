/*
 * Builds the page-side Notification shim and the short scripts the runtime evaluates to talk back
 * to it. notificationShim holds the script text with a permission placeholder, and
 * injectedNotificationScript fills that placeholder with a value passed through knownPermission.
 * After that, notificationClickScript and permissionResolveScript produce expressions that call
 * the shim's _click and _resolve, with the argument passed through javaScriptStringLiteral.
 * Permission text reaching the page from here is always one of the three known values.
 */
#include "NotificationShim.hpp"

#include "common/JsonWriter.hpp"

namespace oskel::web {

// Returns a view of a raw string literal, so the text lives for the whole program and callers may
// keep the view.
std::string_view notificationShim()
{
    // The __oskelNotifications flag installs the shim once per window. Each notification goes into
    // the map by random id even when nothing is posted, so _click can find it; only under
    // 'granted' is a notify message posted and show fired. requestPermission answers at once
    // unless the permission is 'default'; otherwise it queues the caller until _resolve, which
    // swaps the queue out before calling the waiters. setAppBadge with no count posts -1, and
    // clearAppBadge posts 0.
    return R"JS((function () {
    if (window.__oskelNotifications)
        return;
    window.__oskelNotifications = true;
    function post(message) {
        try {
            window.webkit.messageHandlers.oskel.postMessage(message);
        } catch (error) {
        }
    }
    var permission = '%PERMISSION%';
    var all = new Map();
    var pending = [];
    class OskelNotification extends EventTarget {
        constructor(title, options) {
            super();
            options = options || {};
            this.title = String(title);
            this.body = options.body ? String(options.body) : '';
            this.tag = options.tag ? String(options.tag) : '';
            this.icon = options.icon || '';
            this.data = options.data;
            this.onclick = null;
            this.onclose = null;
            this.onshow = null;
            this.onerror = null;
            this._id = Math.random().toString(36).slice(2);
            all.set(this._id, this);
            if (permission !== 'granted')
                return;
            post({ type: 'notify', id: this._id, title: this.title, body: this.body, tag: this.tag });
            var self = this;
            setTimeout(function () {
                var event = new Event('show');
                if (typeof self.onshow === 'function')
                    self.onshow(event);
                self.dispatchEvent(event);
            }, 0);
        }
        close() {
            post({ type: 'close', id: this._id });
        }
        static get permission() {
            return permission;
        }
        static requestPermission(callback) {
            return new Promise(function (resolve) {
                if (permission !== 'default') {
                    if (callback)
                        callback(permission);
                    resolve(permission);
                    return;
                }
                pending.push(function (answer) {
                    if (callback)
                        callback(answer);
                    resolve(answer);
                });
                post({ type: 'requestPermission' });
            });
        }
        static _resolve(answer) {
            permission = answer;
            var waiting = pending;
            pending = [];
            waiting.forEach(function (waiter) { waiter(answer); });
        }
        static _click(id) {
            var notification = all.get(id);
            if (!notification)
                return;
            var event = new Event('click');
            if (typeof notification.onclick === 'function')
                notification.onclick.call(notification, event);
            notification.dispatchEvent(event);
        }
    }
    Object.defineProperty(window, 'Notification', { value: OskelNotification, writable: true, configurable: true });
    if (navigator.permissions && navigator.permissions.query) {
        var query = navigator.permissions.query.bind(navigator.permissions);
        navigator.permissions.query = function (descriptor) {
            if (descriptor && descriptor.name === 'notifications')
                return Promise.resolve({ state: permission === 'default' ? 'prompt' : permission, onchange: null });
            return query(descriptor);
        };
    }
    navigator.setAppBadge = function (count) {
        post({ type: 'badge', value: count === undefined ? -1 : Number(count) });
        return Promise.resolve();
    };
    navigator.clearAppBadge = function () {
        post({ type: 'badge', value: 0 });
        return Promise.resolve();
    };
})();
)JS";
}

// Returns the caller's own view for "granted" or "denied" and a static literal otherwise, so the
// result is valid only while the argument's storage lives.
std::string_view knownPermission(std::string_view permission)
{
    if (permission == "granted" || permission == "denied")
        return permission;
    return "default";
}

std::string injectedNotificationScript(std::string_view permission)
{
    std::string script(notificationShim());
    const std::string_view marker = "%PERMISSION%";
    const auto value = knownPermission(permission);
    // The search resumes after the inserted value, not after the marker, so it never scans inside
    // the replacement. For example, when "granted" (7 characters) replaces the 12-character marker
    // at position p, the next search starts at p + 7.
    for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at + value.size()))
        script.replace(at, marker.size(), value);
    return script;
}

std::string notificationClickScript(std::string_view id)
{
    // The guards make the expression evaluate to a falsy value instead of throwing when the page
    // has replaced Notification or it has no _click.
    return "window.Notification && window.Notification._click && window.Notification._click("
        + javaScriptStringLiteral(id) + ")";
}

std::string permissionResolveScript(std::string_view permission)
{
    return "window.Notification && window.Notification._resolve && window.Notification._resolve("
        + javaScriptStringLiteral(knownPermission(permission)) + ")";
}

} // namespace oskel::web
