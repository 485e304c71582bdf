/*
 * Parses absolute URL text into a WebUrl, and reads the scheme alone for urlScheme. Both rely on
 * schemeLength, which accepts a letter and then scheme characters only when a colon follows them.
 * parseWebUrl also rejects text that is not UTF-8 or that holds spaces, control bytes or DEL. Only
 * a rest that begins with "//" yields a host: the authority, without user info, taken from a
 * bracketed literal or cut at the first colon.
 */
#include "WebUrl.hpp"

#include "common/Text.hpp"

namespace oskel::web {

namespace {

    bool isSchemeStart(char character)
    {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
    }

    bool isSchemeCharacter(char character)
    {
        return isSchemeStart(character) || (character >= '0' && character <= '9') || character == '+'
            || character == '-' || character == '.';
    }

    std::optional<std::size_t> schemeLength(std::string_view text)
    {
        if (text.empty() || !isSchemeStart(text.front()))
            return std::nullopt;
        std::size_t length = 1;
        while (length < text.size() && isSchemeCharacter(text[length]))
            ++length;
        // Example: "Mailto:x" stops at index 6 on the colon and gives 6, while "a b:" stops at the
        // space and "abc" runs off the end, and both give nothing.
        if (length >= text.size() || text[length] != ':')
            return std::nullopt;
        return length;
    }

} // namespace

std::string urlScheme(std::string_view text)
{
    auto length = schemeLength(text);
    return length ? toLowerAscii(text.substr(0, *length)) : std::string {};
}

std::optional<WebUrl> parseWebUrl(std::string_view text)
{
    auto length = schemeLength(text);
    if (!length || !isValidUtf8(text))
        return std::nullopt;
    for (char character : text) {
        auto byte = static_cast<unsigned char>(character);
        if (byte <= 0x20 || byte == 0x7F)
            return std::nullopt;
    }
    WebUrl url { std::string(text), toLowerAscii(text.substr(0, *length)), std::nullopt };
    auto rest = text.substr(*length + 1);
    if (!rest.starts_with("//"))
        return url;
    // With no "/", "?" or "#" after the slashes, find_first_of gives npos and npos - 2 still
    // exceeds the tail, so substr keeps the whole tail.
    auto authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
    } else
        host = authority.substr(0, authority.find(':'));
    if (!host.empty())
        url.host = std::string(host);
    return url;
}

} // namespace oskel::web
