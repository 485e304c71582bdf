#pragma once

#include <string>
#include <string_view>

namespace oskel::platform {

// Compares two UTF-8 texts the way the desktop's file manager orders names:
// by the rules of the user's language, with runs of digits compared by their
// numeric value ("App 2" before "App 10"). Negative, zero or positive like
// strcmp. Safe to call from any thread.
int localizedStandardCompare(std::string_view first, std::string_view second);

// A search text prepared once for many texts: whether a text contains it,
// ignoring case by the rules of the user's language ("STRASSE" finds
// "Straße"; a Turkish user's "I" finds "ı") while accents still count.
class CaseInsensitiveSearch {
public:
    explicit CaseInsensitiveSearch(std::string_view needle);
    bool isFoundIn(std::string_view text) const;

private:
    std::u16string m_needle; // case-folded, composed
};

// The name of a language (a BCP 47 tag such as "de" or "pt-BR") in the
// user's language ("German"); the tag itself when it names nothing known.
std::string languageDisplayName(std::string_view languageTag);

// Whether a language is written right to left ("ar", "he", "fa-IR").
bool isRightToLeftLanguage(std::string_view languageTag);

} // namespace oskel::platform
