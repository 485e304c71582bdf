/*
 * Splits UTF-8 text into user-perceived characters with ICU's root-locale character break
 * iterator, so "e" followed by a combining acute accent is one piece; userCharacterCount counts
 * the pieces.
 */
#include "platform/TextSegmentation.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace oskel::platform {

std::vector<std::string> userCharacters(std::string_view text, std::size_t limit)
{
    std::vector<std::string> result;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If ICU can't make the iterator, the result is empty rather than the text split some other
    // way.
    if (U_FAILURE(status))
        return result;
    iterator->setText(unicode);
    // Each piece runs from one boundary to the next, and the loop stops once limit pieces are
    // collected.
    for (int32_t start = iterator->first(), end = iterator->next();
         end != icu::BreakIterator::DONE && result.size() < limit; start = end, end = iterator->next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        result.push_back(std::move(piece));
    }
    return result;
}

std::size_t userCharacterCount(std::string_view text) { return userCharacters(text).size(); }

} // namespace oskel::platform
