/*
 * Turns the text objects of the web runtimes' didLaunch and didTerminate signals into an instance
 * id and a process id. Any other shape gives nothing: pieces are split at bars and the number is
 * parsed strictly, so a blank or any extra character rejects the whole object.
 */
#include "WebSignalObjects.hpp"

#include <charconv>
#include <string_view>
#include <vector>

namespace oskel {

namespace {

    std::vector<std::string_view> nonEmptyPieces(std::string_view text)
    {
        std::vector<std::string_view> pieces;
        // Splits at every bar and keeps only non-empty pieces: "id||42|" gives "id" and "42", and
        // "|" alone gives none.
        while (!text.empty()) {
            auto bar = text.find('|');
            auto piece = text.substr(0, bar);
            if (!piece.empty())
                pieces.push_back(piece);
            if (bar == std::string_view::npos)
                break;
            text.remove_prefix(bar + 1);
        }
        return pieces;
    }

    // A decimal number with an optional sign and nothing else, no blanks.
    std::optional<std::int32_t> decimalInt32(std::string_view text)
    {
        // std::from_chars accepts a minus sign but not a plus, so one leading plus is dropped
        // here; a second plus, or a plus alone, is refused.
        if (text.starts_with('+'))
            text.remove_prefix(1);
        if (text.empty() || text.starts_with('+'))
            return std::nullopt;
        std::int32_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A value out of the 32-bit range fails with an error, and a trailing character leaves end
        // short of the text's end; both give nothing.
        if (error != std::errc {} || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

} // namespace

std::optional<WebLaunchAnnouncement> parseDidLaunchObject(const std::optional<std::string>& object)
{
    if (!object)
        return std::nullopt;
    auto pieces = nonEmptyPieces(*object);
    if (pieces.size() != 2)
        return std::nullopt;
    auto id = Uuid::fromString(pieces[0]);
    auto pid = decimalInt32(pieces[1]);
    if (!id || !pid)
        return std::nullopt;
    return WebLaunchAnnouncement { *id, *pid };
}

std::optional<Uuid> parseDidTerminateObject(const std::optional<std::string>& object)
{
    if (!object)
        return std::nullopt;
    return Uuid::fromString(*object);
}

} // namespace oskel
