#pragma once

#include "manager/network/SiteInfo.hpp"
#include "platform/HttpClient.hpp"
#include "platform/PictureDecoding.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Learns a website's title and best icon for a new web instance. Never fails:
// whatever cannot be had (no network, a time-out, a hostile page or picture)
// comes back absent, and the caller falls back to its own defaults.
//
// At most ten downloads per fetch (page, manifest, eight icons), one after
// another, each bounded in time and in bytes.
class SiteInfoFetcher {
public:
    struct Manifest {
        struct Icon {
            std::string src;
            std::optional<std::string> sizes;
            std::optional<std::string> type;
            bool operator==(const Icon&) const = default;
        };
        std::optional<std::vector<Icon>> icons;
        bool operator==(const Manifest&) const = default;
    };

    static constexpr std::string_view userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) "
                                                  "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 "
                                                  "Safari/605.1.15";
    static constexpr std::size_t pageBytes = 400'000;
    // Manifests and icons have no size of their own in the rules; these caps
    // are far above real ones and keep a hostile server from filling memory.
    static constexpr std::size_t manifestBytes = 1u << 20;
    static constexpr std::size_t iconBytes = 8u << 20;
    static constexpr int maximumIconTries = 8;
    static constexpr int sufficientIconWidth = 180;
    static constexpr int smallestPngSide = 64;

    // `timeout` bounds each request; only tests shorten it.
    explicit SiteInfoFetcher(platform::HttpClient& client, std::chrono::milliseconds timeout = std::chrono::seconds(8));

    // `url` is an absolute http(s) address, already normalised by the caller.
    SiteInfo fetch(const std::string& url) const;

    // What a page itself tells: its title, its icons in order of preference
    // and its manifest's address.
    struct PageInfo {
        std::optional<std::string> title;
        std::vector<std::string> iconCandidates;
        std::optional<std::string> manifestURL;
    };
    // Decodes the start of a page body (see decodePage) and reads it, with
    // relative references resolved against `base`.
    static PageInfo readPage(std::string_view body, bool cut, std::string_view base);

    // The steps of a fetch, each a rule of its own.

    // The page text from the start of a body: UTF-8, else ISO Latin-1 made
    // UTF-8. When `cut` says the body went on, a character split by the cut
    // is dropped first so that a UTF-8 page stays UTF-8.
    static std::string decodePage(std::string_view bytes, bool cut);
    static std::optional<std::string> extractTitle(std::string_view html);
    static std::vector<std::string_view> linkTags(std::string_view html);
    static std::optional<std::string> attribute(std::string_view name, std::string_view tag);
    static std::vector<std::string> pageIconCandidates(std::string_view html, std::string_view base);
    static std::optional<std::string> manifestURL(std::string_view html, std::string_view base);
    // The same from the page's link tags, so that a page is searched once.
    static std::vector<std::string> pageIconCandidates(
        const std::vector<std::string_view>& tags, std::string_view base);
    static std::optional<std::string> manifestURL(const std::vector<std::string_view>& tags, std::string_view base);
    static std::optional<Manifest> decodeManifest(std::string_view data);
    static std::vector<std::string> manifestIconCandidates(std::string_view data, std::string_view manifestURL);
    // The PNG of a decoded icon, each side raised to at least 64 pixels.
    static std::optional<std::string> pngData(const platform::Picture& image);

private:
    // The rules on a page already known to be UTF-8 (as decodePage gives it),
    // which spares the expressions a check of the whole text each.
    static std::optional<std::string> titleOfValidPage(std::string_view html);
    static std::vector<std::string_view> linkTagsOfValidPage(std::string_view html);

    std::optional<platform::HttpResponse> download(const std::string& url, std::size_t maximumBytes) const;

    platform::HttpClient& m_client;
    std::chrono::milliseconds m_timeout;
};

} // namespace oskel
