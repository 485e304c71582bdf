#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oskel::web {

// An absolute URL as the runtime needs it: the text as given, its scheme in
// lower case and its host as written (absent when the URL has no authority or
// an empty one). Comparisons of hosts are exact text comparisons.
struct WebUrl {
    std::string text;
    std::string scheme;
    std::optional<std::string> host;

    bool operator==(const WebUrl&) const = default;
};

// Nothing unless the text is an absolute URL: a scheme (a letter, then
// letters, digits, "+", "-" or "."), a colon, and a rest without white space,
// control characters or bytes that are not UTF-8.
std::optional<WebUrl> parseWebUrl(std::string_view text);

// The lower-cased scheme of a URL text, or the empty text when it has none.
std::string urlScheme(std::string_view text);

} // namespace oskel::web
