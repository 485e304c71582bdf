#include "platform/Url.hpp"

#include "common/Text.hpp"

#include <glib.h>

namespace oskel::platform {

std::optional<std::string> resolveURL(std::string_view base, std::string_view reference)
{
    // The parser works on C strings: text with a NUL in it is no URL.
    if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string baseText(base);
    std::string referenceText(reference);
    // Percent escapes are kept as they are, so the result names exactly what
    // the page wrote.
    gchar* resolved = g_uri_resolve_relative(baseText.c_str(), referenceText.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    g_free(resolved);
    return result;
}

std::optional<URLParts> parseURL(std::string_view url)
{
    if (url.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string text(url);
    // NON_DNS keeps the host as written (no punycode), which is what names
    // made from it show; the path, query and fragment stay encoded.
    auto flags = static_cast<GUriFlags>(
        G_URI_FLAGS_NON_DNS | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT);
    GUri* parsed = g_uri_parse(text.c_str(), flags, nullptr);
    if (!parsed)
        return std::nullopt;
    URLParts parts;
    parts.scheme = toLowerAscii(g_uri_get_scheme(parsed));
    if (const char* host = g_uri_get_host(parsed))
        parts.host = host;
    if (parts.host.find(':') != std::string::npos)
        parts.host = "[" + parts.host + "]";
    if (auto port = g_uri_get_port(parsed); port >= 0)
        parts.port = port;
    g_uri_unref(parsed);
    return parts;
}

std::optional<std::string> urlScheme(std::string_view url)
{
    std::string text(url);
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    gchar* scheme = g_uri_parse_scheme(text.c_str());
    if (!scheme)
        return std::nullopt;
    std::string result = toLowerAscii(scheme);
    g_free(scheme);
    return result;
}

std::optional<std::string> urlHost(std::string_view url)
{
    std::string text(url);
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return std::nullopt;
    std::optional<std::string> host;
    if (const char* value = g_uri_get_host(parsed); value && *value)
        host = value;
    g_uri_unref(parsed);
    return host;
}

} // namespace oskel::platform
