/*
 * Finds a website's title and icon. fetch downloads the page and decodes it to UTF-8, then reads
 * its title, its icon link tags and its manifest link. It then tries icon addresses from the
 * manifest, the page and two root-level fallbacks until one decodes wide enough. Parsing uses
 * regular expressions over the raw HTML rather than a document tree, and each step is a static
 * function that can be called on its own. A failed step only removes candidates, so fetch always
 * returns a SiteInfo, though it may be empty.
 */
#include "manager/network/SiteInfoFetcher.hpp"

#include "common/Text.hpp"
#include "platform/RegularExpression.hpp"
#include "platform/Url.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace oskel {

namespace {

    using platform::RegularExpression;
    constexpr auto validUtf8 = RegularExpression::Subject::validUtf8;

    // Titles of error and challenge pages. A title that contains any of these anywhere, ignoring
    // case, is dropped rather than used as the site's name.
    constexpr std::array<std::string_view, 7> refusedTitles
        = { "error", "forbidden", "not found", "just a moment", "access denied", "attention required", "unsupported" };

    const RegularExpression& titleExpression()
    {
        // Case-insensitive, with the dot crossing line breaks. The lazy group stops at the first
        // closing tag, so a title spread over several lines is taken whole.
        static const RegularExpression expression(R"((?is)<title[^>]*>(.*?)<\/title>)");
        return expression;
    }

    const RegularExpression& linkExpression()
    {
        // \b keeps longer tag names such as <linkx> from matching; the match ends at the tag's
        // first '>'.
        static const RegularExpression expression(R"((?i)<link\b[^>]*>)");
        return expression;
    }

    std::string attributePattern(std::string_view name)
    {
        // Only quoted values match, in either quote style, and a value ends at the first quote of
        // either kind. The name is inserted into the pattern as it is.
        return "(?i)" + std::string(name) + R"(\s*=\s*["']([^"']+)["'])";
    }

    // The three attributes a page's links are read for, compiled once.
    const RegularExpression* knownAttribute(std::string_view name)
    {
        static const RegularExpression rel(attributePattern("rel"));
        static const RegularExpression href(attributePattern("href"));
        static const RegularExpression sizes(attributePattern("sizes"));
        if (name == "rel")
            return &rel;
        if (name == "href")
            return &href;
        if (name == "sizes")
            return &sizes;
        return nullptr;
    }

    // Searching resumes after each replacement, so text that `to` inserts is never searched again;
    // replacing "aa" in "aaa" makes one replacement.
    std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
    {
        std::string result;
        result.reserve(text.size());
        std::size_t start = 0;
        for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
            result.append(text.substr(start, at - start)).append(to);
            start = at + from.size();
        }
        result.append(text.substr(start));
        return result;
    }

    // The first piece of a sizes value split at the lower-case "x", empty
    // pieces dropped ("16x16" → 16, "x32" → 32, "192X192" → nothing).
    std::optional<std::int64_t> firstSize(std::string_view sizes)
    {
        std::size_t start = sizes.find_first_not_of('x');
        if (start == std::string_view::npos)
            return std::nullopt;
        std::size_t end = sizes.find('x', start);
        return parseDecimalInteger(
            sizes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }

    struct Candidate {
        std::string url;
        std::int64_t size;
    };

    std::vector<std::string> urlsLargestFirst(std::vector<Candidate> candidates)
    {
        // A stable sort, so icons of equal size keep the order in which they were found.
        std::stable_sort(
            candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
        std::vector<std::string> urls;
        urls.reserve(candidates.size());
        for (auto& candidate : candidates)
            urls.push_back(std::move(candidate.url));
        return urls;
    }

    std::string latin1ToUtf8(std::string_view bytes)
    {
        std::string text;
        text.reserve(bytes.size() + bytes.size() / 8);
        // Each Latin-1 byte is the code point of the same value. Bytes from 0x80 up take two UTF-8
        // bytes: 0xE9 becomes 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
        for (unsigned char byte : bytes) {
            if (byte < 0x80) {
                text.push_back(static_cast<char>(byte));
            } else {
                text.push_back(static_cast<char>(0xC0 | byte >> 6));
                text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
            }
        }
        return text;
    }

    // The length of the start of `bytes` that ends on a character boundary:
    // a lead byte near the end whose sequence runs past the end is dropped
    // with its continuation bytes. Only a sequence that could still be valid
    // is dropped; anything else is left for the UTF-8 check to judge.
    std::size_t withoutSplitCharacter(std::string_view bytes)
    {
        std::size_t end = bytes.size();
        // At most three bytes are looked at, because a lead byte four back starts at most a
        // four-byte sequence, which is already whole. Example: a body ending E2 82 has a
        // continuation byte at back 1 and a three-byte lead at back 2, so both bytes are dropped.
        for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
            auto byte = static_cast<unsigned char>(bytes[end - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? end - back : end;
        }
        return end;
    }

} // namespace

SiteInfoFetcher::SiteInfoFetcher(platform::HttpClient& client, std::chrono::milliseconds timeout)
    : m_client(client)
    , m_timeout(timeout)
{
}

std::string SiteInfoFetcher::decodePage(std::string_view bytes, bool cut)
{
    // Bytes past pageBytes are ignored, including the one extra byte that fetch asks for.
    bytes = bytes.substr(0, pageBytes);
    if (cut) {
        // If even the trimmed text is not valid UTF-8, the untrimmed prefix is judged below and
        // may be read as Latin-1.
        std::string_view whole = bytes.substr(0, withoutSplitCharacter(bytes));
        if (isValidUtf8(whole))
            return std::string(whole);
    }
    if (isValidUtf8(bytes))
        return std::string(bytes);
    // The result is always valid UTF-8, which readPage relies on.
    return latin1ToUtf8(bytes);
}

std::optional<std::string> SiteInfoFetcher::extractTitle(std::string_view html)
{
    return isValidUtf8(html) ? titleOfValidPage(html) : std::nullopt;
}

std::optional<std::string> SiteInfoFetcher::titleOfValidPage(std::string_view html)
{
    // Only the first title element counts; group 1 is its content.
    auto match = titleExpression().firstMatch(html, validUtf8);
    if (!match || !match->groups[1])
        return std::nullopt;
    std::string title = trimWhitespaceAndNewlines(*match->groups[1]);
    // Only these three entities are decoded, with &amp; done first; any other entity stays in the
    // title as written.
    title = replaceAll(replaceAll(replaceAll(title, "&amp;", "&"), "&#39;", "'"), "&quot;", "\"");
    if (title.empty())
        return std::nullopt;
    std::string lowered = toLowerAscii(title);
    for (auto refused : refusedTitles)
        if (lowered.find(refused) != std::string::npos)
            return std::nullopt;
    return title;
}

std::vector<std::string_view> SiteInfoFetcher::linkTags(std::string_view html)
{
    return isValidUtf8(html) ? linkTagsOfValidPage(html) : std::vector<std::string_view> {};
}

std::vector<std::string_view> SiteInfoFetcher::linkTagsOfValidPage(std::string_view html)
{
    std::vector<std::string_view> tags;
    // groups[0] is the whole tag as a view into `html`, so the tags stay valid only while that
    // text lives.
    for (const auto& match : linkExpression().allMatches(html, validUtf8))
        tags.push_back(*match.groups[0]);
    return tags;
}

std::optional<std::string> SiteInfoFetcher::attribute(std::string_view name, std::string_view tag)
{
    std::optional<RegularExpression::Match> match;
    // The three names used here reuse compiled expressions. Any other name is compiled on every
    // call, and a name that makes the pattern invalid yields nothing rather than an exception.
    if (const auto* known = knownAttribute(name)) {
        match = known->firstMatch(tag);
    } else {
        try {
            match = RegularExpression(attributePattern(name)).firstMatch(tag);
        } catch (const platform::RegularExpressionError&) {
            return std::nullopt;
        }
    }
    if (!match || !match->groups[1])
        return std::nullopt;
    return std::string(*match->groups[1]);
}

std::vector<std::string> SiteInfoFetcher::pageIconCandidates(std::string_view html, std::string_view base)
{
    return pageIconCandidates(linkTags(html), base);
}

std::vector<std::string> SiteInfoFetcher::pageIconCandidates(
    const std::vector<std::string_view>& tags, std::string_view base)
{
    std::vector<Candidate> candidates;
    for (auto tag : tags) {
        auto rel = attribute("rel", tag);
        if (!rel)
            continue;
        // Any rel that contains "icon" counts, so "shortcut icon" and "apple-touch-icon" both
        // qualify.
        std::string relation = toLowerAscii(*rel);
        if (relation.find("icon") == std::string::npos)
            continue;
        auto href = attribute("href", tag);
        if (!href)
            continue;
        auto url = platform::resolveURL(base, *href);
        // Hrefs that do not resolve against the base are left out, as are addresses ending in
        // ".svg" in any case.
        if (!url || toLowerAscii(*url).ends_with(".svg"))
            continue;
        // An icon whose sizes is missing or unreadable ranks as 32 pixels, and an apple-touch-icon
        // ranks at 180 or more. So a plain icon with sizes="16x16" ranks 16 and sorts after a
        // touch icon that has no sizes.
        std::int64_t size = 32;
        if (auto sizes = attribute("sizes", tag))
            size = firstSize(*sizes).value_or(32);
        if (relation.find("apple-touch-icon") != std::string::npos)
            size = std::max<std::int64_t>(size, 180);
        candidates.push_back({ std::move(*url), size });
    }
    return urlsLargestFirst(std::move(candidates));
}

std::optional<std::string> SiteInfoFetcher::manifestURL(std::string_view html, std::string_view base)
{
    return manifestURL(linkTags(html), base);
}

std::optional<std::string> SiteInfoFetcher::manifestURL(
    const std::vector<std::string_view>& tags, std::string_view base)
{
    for (auto tag : tags) {
        auto rel = attribute("rel", tag);
        if (!rel || toLowerAscii(*rel) != "manifest")
            continue;
        auto href = attribute("href", tag);
        if (!href)
            continue;
        // The first link whose rel is exactly "manifest" decides, even if its href does not
        // resolve.
        return platform::resolveURL(base, *href);
    }
    return std::nullopt;
}

std::optional<SiteInfoFetcher::Manifest> SiteInfoFetcher::decodeManifest(std::string_view data)
{
    auto json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    // Optional fields may be missing or null; present ones must have their
    // type, and an icon without "src" spoils the whole manifest.
    auto optionalString = [](const nlohmann::json& object, const char* key, std::optional<std::string>& field) {
        auto entry = object.find(key);
        if (entry == object.end() || entry->is_null())
            return true;
        if (!entry->is_string())
            return false;
        field = entry->get<std::string>();
        return true;
    };
    Manifest manifest;
    auto icons = json.find("icons");
    // A missing or null icons field is a valid manifest with icons absent. A present array, even
    // an empty one, sets icons, so callers can tell the two cases apart.
    if (icons == json.end() || icons->is_null())
        return manifest;
    if (!icons->is_array())
        return std::nullopt;
    manifest.icons.emplace();
    // One bad icon entry rejects the whole manifest rather than being skipped.
    for (const auto& entry : *icons) {
        if (!entry.is_object())
            return std::nullopt;
        auto src = entry.find("src");
        if (src == entry.end() || !src->is_string())
            return std::nullopt;
        Manifest::Icon icon { src->get<std::string>() };
        if (!optionalString(entry, "sizes", icon.sizes) || !optionalString(entry, "type", icon.type))
            return std::nullopt;
        manifest.icons->push_back(std::move(icon));
    }
    return manifest;
}

std::vector<std::string> SiteInfoFetcher::manifestIconCandidates(std::string_view data, std::string_view manifestURL)
{
    auto manifest = decodeManifest(data);
    if (!manifest || !manifest->icons)
        return {};
    // Icons whose declared type contains "svg" are left out; an icon with no type is kept.
    std::vector<const Manifest::Icon*> icons;
    for (const auto& icon : *manifest->icons)
        if (icon.type.value_or("").find("svg") == std::string::npos)
            icons.push_back(&icon);
    // Ranks icons by the first number in sizes, or 0 when sizes is absent or unreadable (as with
    // "any"), and the stable sort keeps the manifest's order among equals. Each src is resolved
    // against the manifest's address, not the page's.
    auto size = [](const Manifest::Icon* icon) { return icon->sizes ? firstSize(*icon->sizes).value_or(0) : 0; };
    std::stable_sort(icons.begin(), icons.end(), [&](auto a, auto b) { return size(a) > size(b); });
    std::vector<std::string> urls;
    for (const auto* icon : icons)
        if (auto url = platform::resolveURL(manifestURL, icon->src))
            urls.push_back(std::move(*url));
    return urls;
}

std::optional<std::string> SiteInfoFetcher::pngData(const platform::Picture& image)
{
    // Each side is raised on its own: a 16×16 icon becomes 64×64, and a 100×50 icon becomes
    // 100×64.
    return image.scaledPng(std::max(image.width(), smallestPngSide), std::max(image.height(), smallestPngSide));
}

std::optional<platform::HttpResponse> SiteInfoFetcher::download(const std::string& url, std::size_t maximumBytes) const
{
    platform::HttpRequest request;
    request.url = url;
    request.userAgent = std::string(userAgent);
    request.timeout = m_timeout;
    request.maximumBytes = maximumBytes;
    return m_client.get(request);
}

SiteInfoFetcher::PageInfo SiteInfoFetcher::readPage(std::string_view body, bool cut, std::string_view base)
{
    // decodePage always gives valid UTF-8, so the unchecked searches are used. The link tags are
    // searched once and shared by the icon and manifest lookups.
    std::string html = decodePage(body, cut);
    auto tags = linkTagsOfValidPage(html);
    return { titleOfValidPage(html), pageIconCandidates(tags, base), manifestURL(tags, base) };
}

SiteInfo SiteInfoFetcher::fetch(const std::string& url) const
{
    SiteInfo info;
    std::vector<std::string> candidates;
    // One byte more than is parsed tells whether the page went on past the
    // cut, so a character split there is known to be the cut's doing.
    if (auto page = download(url, pageBytes + 1)) {
        // The page counts as cut if it came back longer than pageBytes or the client marked it
        // truncated.
        bool cut = page->truncated || page->body.size() > pageBytes;
        // Relative links resolve against the address the response reports, such as after a
        // redirect, and against the requested address when none is reported.
        auto read = readPage(page->body, cut, page->finalURL.empty() ? url : page->finalURL);
        info.title = std::move(read.title);
        candidates = std::move(read.iconCandidates);
        if (const auto& manifest = read.manifestURL) {
            // A manifest that hit its byte cap is not parsed. Its icons go ahead of the page's, so
            // they are tried first even when a page icon is larger.
            auto response = download(*manifest, manifestBytes);
            if (response && !response->truncated) {
                auto icons = manifestIconCandidates(response->body, *manifest);
                candidates.insert(candidates.begin(), icons.begin(), icons.end());
            }
        }
    }
    // Two conventional files at the site root are appended last, even when the page download
    // failed, in which case they are the only candidates.
    if (auto root = platform::resolveURL(url, "/")) {
        candidates.push_back(*root + "apple-touch-icon.png");
        candidates.push_back(*root + "favicon.ico");
    }

    std::optional<platform::Picture> best;
    // At most maximumIconTries downloads are made, in candidate order, so with many candidates the
    // root fallbacks at the end may never be tried.
    int tries = std::min<int>(maximumIconTries, static_cast<int>(candidates.size()));
    for (int index = 0; index < tries; ++index) {
        auto response = download(candidates[index], iconBytes);
        // Error statuses, bodies cut at iconBytes and bodies that do not decode as pictures are
        // all passed over.
        if (!response || response->status >= 400 || response->truncated)
            continue;
        auto image = platform::decodePicture(response->body);
        if (!image)
            continue;
        // Width alone decides, and an equal width keeps the earlier icon; the loop stops once the
        // best icon is at least sufficientIconWidth wide.
        if (!best || image->width() > best->width())
            best = std::move(image);
        if (best->width() >= sufficientIconWidth)
            break;
    }
    // The title is returned even when no icon was found.
    if (best)
        info.iconPNG = pngData(*best);
    return info;
}

} // namespace oskel
