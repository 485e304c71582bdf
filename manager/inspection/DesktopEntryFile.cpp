/*
 * Reads desktop entries written in the key file format, keeping the raw values of the "[Desktop
 * Entry]" group only and unescaping them when they are read. parse checks the whole text as UTF-8
 * and rejects files whose first group is another one, or that have lines without a key. value,
 * localizedValue, booleanValue and listValue all read the stored map. splitExecLine separately
 * turns an Exec line into program words, honouring quotes and dropping field codes.
 */
#include "DesktopEntryFile.hpp"

#include "common/Text.hpp"

namespace oskel {

namespace {

    // Undoes the string escapes of a key file value: \s \n \t \r \\ and, in
    // lists, \; which stays escaped here so that listValue can still split.
    std::string unescapeValue(std::string_view text, bool keepSemicolonEscape)
    {
        std::string value;
        value.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A backslash at the very end is kept literally.
            if (text[i] != '\\' || i + 1 == text.size()) {
                value.push_back(text[i]);
                continue;
            }
            char next = text[++i];
            switch (next) {
            case 's':
                value.push_back(' ');
                break;
            case 'n':
                value.push_back('\n');
                break;
            case 't':
                value.push_back('\t');
                break;
            case 'r':
                value.push_back('\r');
                break;
            // "a\;b;c" with the escape kept stays "a\;b;c", which listValue splits into
            // ["a;b","c"]. Without the escape kept it becomes "a;b;c".
            case ';':
                if (keepSemicolonEscape)
                    value.push_back('\\');
                value.push_back(';');
                break;
            default:
                // "\\" and any unknown escape keep the character after it.
                value.push_back(next);
            }
        }
        return value;
    }

    std::string_view trimBlanks(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        // A trailing '\r' is stripped so CRLF line endings read like LF ones.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        return text;
    }

    // "ar-EG" and "ar_EG.UTF-8@latin" both give language "ar", country "EG".
    std::pair<std::string, std::string> languageAndCountry(std::string_view tag)
    {
        auto end = tag.find_first_of(".@");
        tag = tag.substr(0, end);
        auto separator = tag.find_first_of("-_");
        // "zh-Hans-CN" gives language "zh" and country "Hans-CN" first; the next step cuts that
        // down to "CN".
        std::string language(tag.substr(0, separator));
        std::string country
            = separator == std::string_view::npos ? std::string() : std::string(tag.substr(separator + 1));
        // A script subtag ("zh-Hans-CN") is not part of a desktop entry's locale.
        if (auto dash = country.find_first_of("-_"); dash != std::string::npos)
            country = country.substr(dash + 1);
        return { language, country };
    }

} // namespace

std::optional<DesktopEntryFile> DesktopEntryFile::parse(std::string_view bytes)
{
    // The UTF-8 check covers the whole text once, so lines need no further check.
    if (!isValidUtf8(bytes))
        return std::nullopt;
    DesktopEntryFile file;
    bool seenGroup = false;
    bool inMainGroup = false;
    std::size_t position = 0;
    while (position < bytes.size()) {
        auto end = bytes.find('\n', position);
        // The last line may lack a newline and is still read.
        std::string_view line = bytes.substr(position, end == std::string_view::npos ? end : end - position);
        position = end == std::string_view::npos ? bytes.size() : end + 1;
        line = trimBlanks(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Brackets are checked after trimming, so blanks around a header are allowed.
            if (line.back() != ']')
                return std::nullopt;
            auto name = line.substr(1, line.size() - 2);
            // The main group comes first; a file that starts elsewhere is
            // something else.
            if (!seenGroup && name != "Desktop Entry")
                return std::nullopt;
            seenGroup = true;
            inMainGroup = name == "Desktop Entry";
            continue;
        }
        auto equals = line.find('=');
        // A key line before any header, a line without '=', or one starting with '=' rejects the
        // whole file, even inside groups that are otherwise skipped.
        if (!seenGroup || equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        if (!inMainGroup)
            continue;
        std::string key(trimBlanks(line.substr(0, equals)));
        // emplace does not overwrite, so the first occurrence of a duplicated key wins.
        file.m_entries.emplace(std::move(key), std::string(trimBlanks(line.substr(equals + 1))));
    }
    // A text holding only blanks and comments is not an entry.
    if (!seenGroup)
        return std::nullopt;
    return file;
}

std::optional<std::string> DesktopEntryFile::value(std::string_view key) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    return unescapeValue(found->second, false);
}

std::optional<std::string> DesktopEntryFile::localizedValue(std::string_view key, std::string_view languageTag) const
{
    // "ar_EG.UTF-8" tries Name[ar_EG], then Name[ar], then Name; an empty tag tries Name alone.
    auto [language, country] = languageAndCountry(languageTag);
    std::vector<std::string> keys;
    if (!language.empty()) {
        if (!country.empty())
            keys.push_back(std::string(key) + "[" + language + "_" + country + "]");
        keys.push_back(std::string(key) + "[" + language + "]");
    }
    keys.emplace_back(key);
    for (const auto& candidate : keys)
        if (auto text = value(candidate))
            return text;
    return std::nullopt;
}

// Only the exact text "true" counts; "True", "1" and a missing key are all false.
bool DesktopEntryFile::booleanValue(std::string_view key) const { return value(key) == "true"; }

std::vector<std::string> DesktopEntryFile::listValue(std::string_view key) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return {};
    std::string text = unescapeValue(found->second, true);
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ';') {
            item.push_back(';');
            ++i;
        } else if (text[i] == ';') {
            items.push_back(std::move(item));
            item.clear();
        } else {
            item.push_back(text[i]);
        }
    }
    // A trailing ';' adds no empty item, but "a;;b" gives ["a","","b"].
    if (!item.empty())
        items.push_back(std::move(item));
    return items;
}

// `"/opt/My App/run" --name %U` gives ["/opt/My App/run", "--name"].
std::vector<std::string> splitExecLine(std::string_view exec)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    // A word that was only a field code disappears; "%%" or quotes keep it.
    bool wordHasText = false;
    auto finishWord = [&] {
        if (inWord && wordHasText)
            words.push_back(word);
        word.clear();
        inWord = wordHasText = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char character = exec[i];
        if (character == ' ' || character == '\t' || character == '\n') {
            finishWord();
            continue;
        }
        inWord = true;
        // A quote may start mid-word and joins the same word: a"b c"d gives "ab cd". Single quotes
        // take their contents literally.
        if (character == '"' || character == '\'') {
            wordHasText = true;
            std::size_t close = i + 1;
            for (; close < exec.size() && exec[close] != character; ++close) {
                // Inside double quotes a backslash escapes ", `, $ and itself.
                if (character == '"' && exec[close] == '\\' && close + 1 < exec.size()
                    && std::string_view("\"`$\\").find(exec[close + 1]) != std::string_view::npos)
                    ++close;
                word.push_back(exec[close]);
            }
            // Running off the end without meeting the closing quote means it was never closed.
            if (close >= exec.size())
                throw ExecLineError("The app\u2019s command line has a quote that is never closed.");
            i = close;
            continue;
        }
        // A '%' that is the last character is kept as a plain character. "--file=%f" keeps
        // "--file=", while a lone "%f" word is dropped.
        if (character == '%' && i + 1 < exec.size()) {
            char code = exec[++i];
            if (code == '%') {
                word.push_back('%');
                wordHasText = true;
            }
            // Every other field code stands for what the menu would pass;
            // an instance passes its own arguments instead.
            continue;
        }
        word.push_back(character);
        wordHasText = true;
    }
    finishWord();
    // A line made only of blanks or field codes is rejected as empty.
    if (words.empty())
        throw ExecLineError("The app\u2019s command line is empty.");
    return words;
}

} // namespace oskel
