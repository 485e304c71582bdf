#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The "[Desktop Entry]" group of a desktop entry file, as the desktop's menus
// read it: keys with their string escapes undone, localized keys kept apart
// ("Name[de]") so that a lookup can pick the user's language. Other groups
// (actions) are skipped; a repeated key keeps its first value.
class DesktopEntryFile {
public:
    // Nothing when the bytes are not a desktop entry: not UTF-8, no
    // "[Desktop Entry]" group first, or a line that is neither a comment, a
    // group header nor "key=value".
    static std::optional<DesktopEntryFile> parse(std::string_view bytes);

    // The value of an unlocalized key, escapes undone.
    std::optional<std::string> value(std::string_view key) const;
    // The localized value for a language tag ("ar-EG", "pt_BR", "de"): the
    // exact language and country, then the language alone, then the plain key.
    std::optional<std::string> localizedValue(std::string_view key, std::string_view languageTag) const;
    // "true" only; anything else (or no key) is false, as the menus read it.
    bool booleanValue(std::string_view key) const;
    // A list value split at unescaped ";" (a trailing ";" ends the list).
    std::vector<std::string> listValue(std::string_view key) const;

    const std::map<std::string, std::string, std::less<>>& entries() const { return m_entries; }

private:
    std::map<std::string, std::string, std::less<>> m_entries;
};

// Why an Exec value cannot be run.
class ExecLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program and arguments of an Exec value (string escapes already undone):
// words split at blanks, double-quoted words with \" \` \$ \\ escapes,
// single-quoted words taken literally, "%%" as a literal "%", and the field
// codes dropped (%f %F %u %U, %i %c %k and the deprecated ones: an instance
// starts with its own arguments, never with a file the menu passed). Reserved
// characters outside quotes are taken as they are, as the menus do. Raises
// ExecLineError for an unterminated quote or a line without a program.
std::vector<std::string> splitExecLine(std::string_view exec);

} // namespace oskel
