#include "platform/TextCollation.hpp"

#include <memory>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace oskel::platform {

namespace {

    // A collator is not safe to share between threads, and building one costs
    // far more than a comparison, so each thread keeps its own.
    icu::Collator* threadCollator()
    {
        thread_local std::unique_ptr<icu::Collator> collator = [] {
            // Without a language (LANG unset or C) ICU picks en_US_POSIX, whose
            // collation is byte order: every capital before every small
            // letter. The root collation is what such a user expects.
            icu::Locale locale = icu::Locale::getDefault();
            if (std::string_view(locale.getName()) == "en_US_POSIX" || std::string_view(locale.getLanguage()).empty())
                locale = icu::Locale::getRoot();
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
            if (U_FAILURE(status) || !made) {
                status = U_ZERO_ERROR;
                made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
                if (U_FAILURE(status))
                    made.reset();
            }
            if (made) {
                status = U_ZERO_ERROR;
                made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            }
            return made;
        }();
        return collator.get();
    }

} // namespace

int localizedStandardCompare(std::string_view first, std::string_view second)
{
    if (auto* collator = threadCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        auto result = collator->compareUTF8(icu::StringPiece(first.data(), static_cast<int32_t>(first.size())),
            icu::StringPiece(second.data(), static_cast<int32_t>(second.size())), status);
        if (U_SUCCESS(status))
            return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    // Without a collator the byte order is still a total order.
    return first.compare(second) < 0 ? -1 : first == second ? 0 : 1;
}

namespace {

    // Full case folding of composed text: "ß" becomes "ss" and "É" becomes
    // "é", so comparing folded texts ignores case and nothing else. Turkish
    // and Azeri fold the dotted and dotless i by their own rule.
    std::u16string foldedText(std::string_view text)
    {
        auto value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        std::string_view language = icu::Locale::getDefault().getLanguage();
        value.foldCase(language == "tr" || language == "az" ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
        UErrorCode status = U_ZERO_ERROR;
        if (const auto* normalizer = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
            auto composed = normalizer->normalize(value, status);
            if (U_SUCCESS(status))
                value = composed;
        }
        return std::u16string(value.getBuffer(), static_cast<std::size_t>(value.length()));
    }

} // namespace

CaseInsensitiveSearch::CaseInsensitiveSearch(std::string_view needle)
    : m_needle(foldedText(needle))
{
}

bool CaseInsensitiveSearch::isFoundIn(std::string_view text) const
{
    if (m_needle.empty())
        return true;
    return foldedText(text).find(m_needle) != std::u16string::npos;
}

std::string languageDisplayName(std::string_view languageTag)
{
    std::string tag(languageTag);
    UErrorCode status = U_ZERO_ERROR;
    auto locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || std::string_view(locale.getLanguage()).empty())
        return tag;
    icu::UnicodeString name;
    locale.getDisplayName(icu::Locale::getDefault(), name);
    std::string text;
    name.toUTF8String(text);
    // ICU answers with the code itself when it knows no name for it.
    return text.empty() ? tag : text;
}

bool isRightToLeftLanguage(std::string_view languageTag)
{
    std::string tag(languageTag);
    UErrorCode status = U_ZERO_ERROR;
    auto locale = icu::Locale::forLanguageTag(tag, status);
    return U_SUCCESS(status) && !std::string_view(locale.getLanguage()).empty() && locale.isRightToLeft();
}

} // namespace oskel::platform
