/*
 * Pure rules the web runtime applies to WebKit's requests: which navigations load, download or go
 * to the desktop, when a new-window request becomes a popup or goes to the browser, popup titles
 * and sizes, and the allowed zoom range. siteKey underlies popupPolicy; hostOf parses a URL with
 * parseWebUrl only to take its host.
 */
#include "NavigationPolicy.hpp"

#include "WebUrl.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace oskel::web {

NavigationDecision navigationActionPolicy(bool shouldDownload, const std::optional<std::string>& url)
{
    if (shouldDownload)
        return NavigationDecision::download;
    if (!url)
        return NavigationDecision::allow;
    auto scheme = urlScheme(*url);
    // Comparison is exact, so the scheme must match the lower-case list entries.
    bool allowed = std::find(allowedSchemes.begin(), allowedSchemes.end(), scheme) != allowedSchemes.end();
    return allowed ? NavigationDecision::allow : NavigationDecision::openExternally;
}

std::string siteKey(const std::optional<std::string>& host)
{
    if (!host)
        return {};
    std::vector<std::string_view> pieces;
    std::string_view rest = *host;
    // Splitting at each dot, empty pieces dropped: "a..b." gives "a" and "b".
    while (!rest.empty()) {
        auto dot = rest.find('.');
        if (auto piece = rest.substr(0, dot); !piece.empty())
            pieces.push_back(piece);
        rest = dot == std::string_view::npos ? std::string_view {} : rest.substr(dot + 1);
    }
    std::string key;
    for (std::size_t i = pieces.size() > 2 ? pieces.size() - 2 : 0; i < pieces.size(); ++i) {
        if (!key.empty())
            key.push_back('.');
        key.append(pieces[i]);
    }
    return toLowerAscii(key);
}

static std::optional<std::string> hostOf(const std::optional<std::string>& url)
{
    auto parsed = url ? parseWebUrl(*url) : std::nullopt;
    return parsed ? parsed->host : std::nullopt;
}

PopupDecision popupPolicy(
    bool linkActivation, const std::optional<std::string>& url, const std::optional<std::string>& homeHost)
{
    // Only link activations that carry a URL are compared; a URL without a host gives the empty
    // key, the same as no home host.
    if (linkActivation && url && siteKey(hostOf(url)) != siteKey(homeHost))
        return PopupDecision::openExternally;
    return PopupDecision::createPopup;
}

std::string hostOrName(const std::optional<std::string>& url, std::string_view name)
{
    auto host = hostOf(url);
    return host ? *host : std::string(name);
}

WindowSize popupSize(std::optional<int> width, std::optional<int> height)
{
    // A missing, zero or negative dimension discards both requested values.
    if (width && height && *width > 0 && *height > 0)
        return { *width, *height };
    return { 700, 800 };
}

double clampZoom(double zoom)
{
    if (std::isnan(zoom))
        return 1.0;
    // Infinities clamp to the ends too: 1e308 gives 3.0.
    return std::clamp(zoom, 0.5, 3.0);
}

} // namespace oskel::web
