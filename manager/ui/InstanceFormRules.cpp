/*
 * Turns form and command-line text into instance values and back. nameProblem judges names;
 * checkedName and checkedWebAddress raise FormInputError with the user-facing message instead of
 * returning nothing. Argument and environment texts are split by splitLines, which knows several
 * kinds of line break, and are joined back with line feeds only, so a round trip turns every break
 * into LF. Home-folder lists follow the order of defaultHomeLinks and are checked against it.
 */
#include "InstanceFormRules.hpp"

#include "common/Text.hpp"

#include <algorithm>

namespace oskel {

namespace {

    // Splits at every line break: LF, CR, CR LF (one break), VT, FF, U+0085,
    // U+2028 and U+2029.
    std::vector<std::string_view> splitLines(std::string_view text)
    {
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t breakLength = 0;
            char character = text[i];
            // CR LF is one break of two bytes, so it never yields an empty line between the CR and
            // the LF.
            if (character == '\n' || character == 0x0B || character == 0x0C)
                breakLength = 1;
            else if (character == '\r')
                breakLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            else if (text.substr(i, 2) == "\xC2\x85")
                breakLength = 2;
            else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9")
                breakLength = 3;
            if (breakLength == 0) {
                ++i;
                continue;
            }
            lines.push_back(text.substr(start, i - start));
            i += breakLength;
            start = i;
        }
        // The last piece is always added: "" gives one empty line, and "a\n" gives "a" and "".
        lines.push_back(text.substr(start));
        return lines;
    }

    // C0 and C1 controls, DEL, and the two Unicode line and paragraph
    // separators. The text is valid UTF-8 here.
    bool holdsControlCharacter(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x20 || byte == 0x7F)
                return true;
            // In valid UTF-8 the byte after 0xC2 is at least 0x80, so up to 0x9F these are exactly
            // U+0080 to U+009F, the C1 controls.
            if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
                return true;
            if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9")
                return true;
        }
        return false;
    }

} // namespace

std::optional<std::string> nameProblem(std::string_view typed)
{
    if (!isValidUtf8(typed))
        return "The name isn\u2019t valid UTF-8 text.";
    // Spaces and tabs at the ends are trimmed as the window does; what is
    // left must hold no control character.
    auto name = cleanDisplayName(typed);
    if (holdsControlCharacter(name))
        return "The name can\u2019t contain line breaks or other control characters.";
    // Checked after the control test, so "\n" reports a control character, while "   " reports an
    // empty name.
    if (name.empty())
        return "The name can\u2019t be empty.";
    return std::nullopt;
}

std::string checkedName(std::string_view typed)
{
    if (auto problem = nameProblem(typed))
        throw FormInputError(*problem);
    // Cleaned again, giving the same text that nameProblem judged.
    return cleanDisplayName(typed);
}

WebAddress checkedWebAddress(std::string_view typed)
{
    auto address = normalizeWebAddress(typed);
    if (!address)
        throw FormInputError("That doesn\u2019t look like a website address.");
    return *address;
}

std::vector<std::string> parseArgumentsText(std::string_view text)
{
    std::vector<std::string> arguments;
    for (auto line : splitLines(text))
        if (!trimSpaces(line).empty())
            arguments.emplace_back(line);
    return arguments;
}

std::string argumentsText(const std::vector<std::string>& arguments) { return joinTexts(arguments, "\n"); }

std::map<std::string, std::string> parseEnvironmentText(std::string_view text)
{
    std::map<std::string, std::string> environment;
    for (auto line : splitLines(text)) {
        // Split at the first "=": "A=b=c" gives A with the value "b=c".
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto name = trimSpaces(line.substr(0, equals));
        if (name.empty())
            continue;
        // A later line with the same name replaces the earlier value.
        environment.insert_or_assign(name, std::string(line.substr(equals + 1)));
    }
    return environment;
}

std::string environmentText(const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : environment)
        lines.push_back(name + "=" + value);
    // Map order, so the lines come out sorted by name; lines dropped on parsing do not come back.
    return joinTexts(lines, "\n");
}

std::vector<std::string> withHomeLink(std::vector<std::string> links, const std::string& item, bool on)
{
    auto found = std::find(links.begin(), links.end(), item);
    if (!on) {
        if (found != links.end())
            links.erase(found);
        return links;
    }
    if (found != links.end())
        return links;
    // Before the first offered item that comes after it in the offered order.
    const auto& offered = defaultHomeLinks();
    // An item that is not offered gets rank offered.size(), which is never greater than another
    // rank, so it is appended at the end. Adding "Desktop" (rank 5) to {".ssh", "Documents"} puts
    // it before "Documents" (rank 6).
    auto rank = [&](const std::string& link) {
        return static_cast<std::size_t>(std::find(offered.begin(), offered.end(), link) - offered.begin());
    };
    auto place = std::find_if(links.begin(), links.end(),
        [&](const std::string& link) { return rank(link) < offered.size() && rank(link) > rank(item); });
    links.insert(place, item);
    return links;
}

std::vector<std::string> commaSeparatedItems(std::string_view list)
{
    std::vector<std::string> items;
    // Running while start <= size visits a trailing empty item too, which is then dropped: "a,,b,"
    // gives a and b.
    for (std::size_t start = 0; start <= list.size();) {
        auto comma = list.find(',', start);
        auto item = trimSpaces(list.substr(start, comma == std::string_view::npos ? list.npos : comma - start));
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return items;
}

std::vector<std::string> parseHomeLinksList(std::string_view list)
{
    std::vector<std::string> links;
    const auto& offered = defaultHomeLinks();
    for (auto& item : commaSeparatedItems(list)) {
        // Compared after trimming and with the exact case.
        if (std::find(offered.begin(), offered.end(), item) == offered.end())
            throw FormInputError("\u201C" + item + "\u201D isn\u2019t a home-folder item that can be shared.");
        // A repeat is dropped, and the first one keeps its place.
        if (std::find(links.begin(), links.end(), item) == links.end())
            links.push_back(std::move(item));
    }
    return links;
}

} // namespace oskel
