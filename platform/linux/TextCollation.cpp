#include "platform/TextCollation.hpp"

#include <memory>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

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

} // namespace oskel::platform
