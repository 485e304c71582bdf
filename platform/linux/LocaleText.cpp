/*
 * Answers locale questions through ICU: display names of language tags, case-insensitive substring
 * search, and integers formatted for the default locale. Text crosses into and out of ICU as UTF-8
 * through the two converters here.
 */
#include "platform/LocaleText.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace oskel::platform {

namespace {

    icu::Locale localeOf(std::string_view tag)
    {
        UErrorCode status = U_ZERO_ERROR;
        auto locale
            = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
        // A tag ICU cannot parse gives the root locale, which has no language, so languageName
        // then returns nothing.
        return U_FAILURE(status) ? icu::Locale::getRoot() : locale;
    }

    std::string utf8(const icu::UnicodeString& text)
    {
        std::string result;
        text.toUTF8String(result);
        return result;
    }

    icu::UnicodeString unicode(std::string_view text)
    {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    }

} // namespace

std::optional<std::string> languageName(std::string_view code, std::string_view inLanguage)
{
    auto language = localeOf(code);
    if (std::string_view(language.getLanguage()).empty())
        return std::nullopt;
    // ICU writes the code itself when it does not know the language.
    icu::UnicodeString languageOnly;
    // The name is asked for in English only so that it can be compared with the bare code.
    language.getDisplayLanguage(icu::Locale::getEnglish(), languageOnly);
    if (utf8(languageOnly) == language.getLanguage())
        return std::nullopt;
    icu::UnicodeString name;
    // The full name also covers the script and region parts of the tag, written in the language of
    // inLanguage.
    language.getDisplayName(localeOf(inLanguage), name);
    auto text = utf8(name);
    // ICU falls back to the code itself when it has no name for it.
    if (text.empty() || text == code || text == language.getLanguage())
        return std::nullopt;
    return text;
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part)
{
    // Both sides are case-folded before the search, so the match ignores case and no other
    // normalization is done.
    auto folded = unicode(text).foldCase();
    auto foldedPart = unicode(part).foldCase();
    return folded.indexOf(foldedPart) >= 0;
}

std::string localizedInteger(std::int64_t value)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    // Without a formatter the plain digits are returned, so 1234567 gives "1234567".
    if (U_FAILURE(status) || !format)
        return std::to_string(value);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    return utf8(text);
}

} // namespace oskel::platform
