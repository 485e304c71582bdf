#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oskel::platform {

// `reference` resolved against the absolute URL `base` (RFC 3986), as
// absolute text. Nothing when either cannot be parsed.
std::optional<std::string> resolveURL(std::string_view base, std::string_view reference);

// The parts of an absolute URL that decide where it leads.
struct URLParts {
    std::string scheme; // lower-cased
    std::string host; // as written, percent escapes decoded; an IPv6 literal in brackets
    std::optional<int> port; // 0 to 65535
};

// An absolute URL parsed strictly by RFC 3986 (ports beyond 65535, a bad
// percent escape or a bracket left open are not URLs); nothing when the text
// is not one.
std::optional<URLParts> parseURL(std::string_view url);

// The scheme of an absolute URL, lower-cased; nothing when the text has none.
std::optional<std::string> urlScheme(std::string_view url);

// The host of an absolute URL as written (an IPv6 address without its
// brackets); nothing when the text does not parse or names no host.
std::optional<std::string> urlHost(std::string_view url);

} // namespace oskel::platform
