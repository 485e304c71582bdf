#include "InstanceFormRules.hpp"

#include "common/Text.hpp"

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
        lines.push_back(text.substr(start));
        return lines;
    }

    template <typename Range> std::string joinLines(const Range& lines)
    {
        std::string text;
        bool first = true;
        for (const auto& line : lines) {
            if (!first)
                text += "\n";
            first = false;
            text += line;
        }
        return text;
    }

} // namespace

std::vector<std::string> parseArgumentsText(std::string_view text)
{
    std::vector<std::string> arguments;
    for (auto line : splitLines(text))
        if (!trimSpaces(line).empty())
            arguments.emplace_back(line);
    return arguments;
}

std::string argumentsText(const std::vector<std::string>& arguments) { return joinLines(arguments); }

std::map<std::string, std::string> parseEnvironmentText(std::string_view text)
{
    std::map<std::string, std::string> environment;
    for (auto line : splitLines(text)) {
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto name = trimSpaces(line.substr(0, equals));
        if (name.empty())
            continue;
        environment.insert_or_assign(name, std::string(line.substr(equals + 1)));
    }
    return environment;
}

std::string environmentText(const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : environment)
        lines.push_back(name + "=" + value);
    return joinLines(lines);
}

} // namespace oskel
