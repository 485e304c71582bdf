/*
 * Reads and writes one instance's values in a shared defaults store, each key suffixed with the
 * instance's UUID string. Every writer goes through store, which turns an absent value into a
 * removal and the store's file and property-list errors into false. Readers check the stored type
 * and bounds and return nothing when the value does not fit.
 */
#include "WebDefaults.hpp"

#include "common/AtomicFile.hpp"

namespace oskel::web {

WebDefaults::WebDefaults(platform::UserDefaults& defaults, const Uuid& id)
    : m_defaults(defaults)
    , m_id(id.uuidString())
{
}

bool WebDefaults::store(const std::string& key, const std::optional<PlistValue>& value)
{
    // Only FileError and PropertyListError are caught; any other exception passes to the caller.
    try {
        if (value)
            m_defaults.setValue(key, *value);
        else
            m_defaults.removeValue(key);
        return true;
    } catch (const FileError&) {
        return false;
    } catch (const PropertyListError&) {
        return false;
    }
}

// The interface's own typed readers live with the host's implementation,
// which this library does not link.
static std::optional<std::string> storedString(const platform::UserDefaults& defaults, const std::string& key)
{
    auto value = defaults.value(key);
    // When the value is missing or string() yields null, the key reads as absent.
    auto text = value ? value->string() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

std::optional<std::string> WebDefaults::lastURL() const { return storedString(m_defaults, lastURLKey()); }

bool WebDefaults::setLastURL(const std::string& url) { return store(lastURLKey(), PlistValue(url)); }

bool WebDefaults::removeLastURL() { return store(lastURLKey(), std::nullopt); }

std::optional<double> WebDefaults::pageZoom() const
{
    auto value = m_defaults.value(pageZoomKey());
    if (!value)
        return std::nullopt;
    double zoom = 0;
    if (auto real = value->real())
        zoom = *real;
    else if (auto integer = value->integer())
        zoom = static_cast<double>(*integer);
    // Reals and integers are both accepted, and any other type leaves zoom at 0. The negated
    // comparison also rejects NaN, since NaN > 0 is false.
    if (!(zoom > 0))
        return std::nullopt;
    return clampZoom(zoom);
}

bool WebDefaults::setPageZoom(double zoom) { return store(pageZoomKey(), PlistValue(zoom)); }

std::string WebDefaults::notificationPermission() const
{
    auto stored = storedString(m_defaults, notificationPermissionKey());
    if (stored && (*stored == "granted" || *stored == "denied"))
        return *stored;
    return "default";
}

bool WebDefaults::setNotificationPermission(std::string_view permission)
{
    return store(notificationPermissionKey(), PlistValue(std::string(permission)));
}

std::optional<WindowSize> WebDefaults::windowSize() const
{
    auto value = m_defaults.value(windowSizeKey());
    auto array = value ? value->array() : nullptr;
    // The value needs exactly two integer entries. For example, [1280, 800] passes, while [100,
    // 800] fails the bounds below.
    if (!array || array->size() != 2 || !(*array)[0].integer() || !(*array)[1].integer())
        return std::nullopt;
    auto width = *(*array)[0].integer(), height = *(*array)[1].integer();
    // A size no screen has is damage, not a choice.
    if (width < 200 || height < 150 || width > 16384 || height > 16384)
        return std::nullopt;
    return WindowSize { static_cast<int>(width), static_cast<int>(height) };
}

bool WebDefaults::setWindowSize(WindowSize size)
{
    return store(windowSizeKey(), PlistValue(PlistArray { PlistValue(size.width), PlistValue(size.height) }));
}

} // namespace oskel::web
