#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::web {

// The schemes a web view may load itself. Anything else (mailto:, tel:, an
// app's own scheme) goes to the desktop's handler for it.
inline constexpr std::array<std::string_view, 6> allowedSchemes = { "http", "https", "about", "blob", "data", "file" };

enum class NavigationDecision { download, allow, openExternally };

// A navigation WebKit wants to download is downloaded; one without a URL or
// with an allowed scheme loads in place, whatever its site; the rest is handed
// to the desktop and cancelled.
NavigationDecision navigationActionPolicy(bool shouldDownload, const std::optional<std::string>& url);

// A host's site: lower-cased, split at dots with empty pieces dropped, the
// last two pieces joined ("A.b.C" gives "b.c"); fewer pieces are kept as they
// are; no host gives the empty text.
std::string siteKey(const std::optional<std::string>& host);

enum class PopupDecision { openExternally, createPopup };

// A link with a target to another site opens in the user's browser; the same
// site, windows a script opens and requests without a URL get a popup.
PopupDecision popupPolicy(
    bool linkActivation, const std::optional<std::string>& url, const std::optional<std::string>& homeHost);

// Popup titles and the headings of a page's dialogs: the host of the page's
// URL, or the instance name when there is no URL or no host.
std::string hostOrName(const std::optional<std::string>& url, std::string_view name);

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// A popup's size: what the page asked for, else 700 × 800.
WindowSize popupSize(std::optional<int> width, std::optional<int> height);

// Zoom stays between 0.5 and 3.0; a value that is not a number resets it.
double clampZoom(double zoom);
inline constexpr double zoomStep = 0.1;

} // namespace oskel::web
