#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::platform {

// Text as a reader sees it: user-perceived characters (grapheme clusters), so
// that an emoji with a skin tone, a flag or a letter with combining marks is
// one character. At most `limit` of them, from the start of the UTF-8 text.
std::vector<std::string> userCharacters(std::string_view text, std::size_t limit = static_cast<std::size_t>(-1));

// The number of user-perceived characters.
std::size_t userCharacterCount(std::string_view text);

} // namespace oskel::platform
