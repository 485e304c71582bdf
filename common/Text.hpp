#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Removes the twelve bidirectional formatting marks (U+200E, U+200F, U+061C,
// U+202A…U+202E, U+2066…U+2069) everywhere, then trims the Unicode space
// separators (category Zs) and the tab at both ends. Line ends are kept.
// Bytes that are not UTF-8 become U+FFFD, so the result is always text.
std::string cleanDisplayName(std::string_view name);

// Trims the Unicode space separators (category Zs) and the tab at both ends;
// line ends stay.
std::string trimSpaces(std::string_view text);
// Trims spaces, tabs and line ends (LF, CR, VT, FF, U+0085, U+2028, U+2029).
std::string trimWhitespaceAndNewlines(std::string_view text);

// Standard Base64 with padding.
std::string base64Encode(std::string_view bytes);
// Accepts standard Base64 with padding; white space is not allowed. Nothing
// for malformed text.
std::optional<std::string> base64Decode(std::string_view text);

// Whether the text is well-formed UTF-8 (no overlongs, surrogates or values
// beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

// Decodes the code point at `offset`; returns its length in bytes, or 0 for
// bytes that are not well-formed UTF-8 there.
std::size_t decodeUtf8(std::string_view text, std::size_t offset, char32_t& codePoint);

// The texts with `separator` between each two (an empty text stays a place).
std::string joinTexts(const std::vector<std::string>& texts, std::string_view separator);

// 0–15 for a hexadecimal digit of either case, else -1.
int hexDigitValue(char character);

std::string toLowerAscii(std::string_view text);

// A whole text as a decimal integer with an optional sign ("42", "+42",
// "-7"). Nothing for anything else (" 42", "42x", "", "+-1") and for values
// outside 64 bits.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// The same for a finite decimal number with an optional fraction and
// exponent ("1.5", "+2e9"); "inf", "nan" and hexadecimal text give nothing.
std::optional<double> parseDecimalNumber(std::string_view text);
std::string toUpperAscii(std::string_view text);

} // namespace oskel
