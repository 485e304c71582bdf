/*
 * Text helpers: UTF-8 decoding and validation, trimming of spaces, line ends and directional
 * marks, base64 in both directions, ASCII case mapping and strict decimal parsing. decodeUtf8
 * reads one code point at a time, and both isValidUtf8 and filterAndTrim are built on it. The
 * three trimming functions share filterAndTrim and differ only in which characters they trim and
 * whether they drop marks. The decoding and parsing functions return nothing on malformed input
 * instead of throwing.
 */
#include "Text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace oskel {

// The separator goes only between items, so an empty list gives an empty text and a single item
// comes back unchanged.
std::string joinTexts(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string joined;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0)
            joined += separator;
        joined += texts[index];
    }
    return joined;
}

// Accepts both letter cases, so 'c' and 'C' both give 12; any other character gives -1.
int hexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return -1;
}

// Returns the number of bytes the code point at offset uses (1 to 4) and stores the code point, or
// returns 0 for a malformed sequence and leaves codePoint alone. offset must be below text.size().
// For example, "\xC3\xA9" has a lead byte that gives length 2 and value 0x03, then (0x03 << 6) |
// 0x29 = 0xE9.
std::size_t decodeUtf8(std::string_view text, std::size_t offset, char32_t& codePoint)
{
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    unsigned char lead = byte(offset);
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else
        return 0;
    if (offset + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(offset + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(offset + i) & 0x3F);
    }
    // This refuses overlong encodings, surrogates and values above U+10FFFF. For example,
    // "\xC0\x80" decodes to 0, which is below the 2-byte minimum of 0x80, so it gives 0.
    static constexpr char32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

namespace {

    // The Unicode directional formatting marks: LRM, RLM, ALM, the embeddings and overrides, and
    // the isolates.
    bool isBidiMark(char32_t c)
    {
        return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069);
    }

    // Tab and horizontal spaces, including the no-break ones; line ends are left to isLineEnd.
    bool isTrimmedSpace(char32_t c)
    {
        return c == '\t' || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
            || c == 0x205F || c == 0x3000;
    }

    constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

namespace {

    bool isLineEnd(char32_t c)
    {
        return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
    }

    // Copies the text without the marks (when asked) and trims the characters
    // the predicate names at both ends. Invalid bytes are kept as they are,
    // except where marks are dropped: there each becomes U+FFFD, because the
    // bytes on either side of a dropped mark could otherwise join into a new
    // one ("\xE2" U+2068 "\x80\x8E" would leave U+200E behind).
    template <typename Trimmed> std::string filterAndTrim(std::string_view text, bool dropMarks, Trimmed trimmed)
    {
        std::string kept;
        kept.reserve(text.size());
        // These are offsets into kept, not text, because dropping marks or replacing bytes changes
        // the length.
        std::size_t firstSolid = std::string::npos;
        std::size_t endOfSolid = 0;
        for (std::size_t offset = 0; offset < text.size();) {
            char32_t codePoint = 0;
            std::size_t length = decodeUtf8(text, offset, codePoint);
            // An invalid byte is consumed alone and seen as U+FFFD by the predicate, so it counts
            // as solid and is never trimmed.
            if (length == 0) {
                length = 1;
                codePoint = 0xFFFD;
            }
            if (!dropMarks || !isBidiMark(codePoint)) {
                std::size_t start = kept.size();
                if (dropMarks && codePoint == 0xFFFD)
                    kept.append("\uFFFD");
                else
                    kept.append(text.substr(offset, length));
                if (!trimmed(codePoint)) {
                    if (firstSolid == std::string::npos)
                        firstSolid = start;
                    endOfSolid = kept.size();
                }
            }
            offset += length;
        }
        // This covers an empty text, or one made only of trimmed characters and dropped marks.
        if (firstSolid == std::string::npos)
            return {};
        return kept.substr(firstSolid, endOfSolid - firstSolid);
    }

} // namespace

// Drops the marks and trims spaces at both ends, but keeps line ends.
std::string cleanDisplayName(std::string_view name) { return filterAndTrim(name, true, isTrimmedSpace); }

std::string trimSpaces(std::string_view text) { return filterAndTrim(text, false, isTrimmedSpace); }

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    return filterAndTrim(text, false, [](char32_t c) { return isTrimmedSpace(c) || isLineEnd(c); });
}

std::string base64Encode(std::string_view bytes)
{
    // Four characters for each started group of 3 bytes, pre-filled with '=' so that the padding
    // of a short last group needs no write. For example, 4 bytes give (6 / 3) * 4 = 8 characters.
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    auto at = [&](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])); };
    std::size_t i = 0;
    std::size_t o = 0;
    for (; i + 3 <= bytes.size(); i += 3, o += 4) {
        std::uint32_t triple = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        text[o] = base64Alphabet[(triple >> 18) & 63];
        text[o + 1] = base64Alphabet[(triple >> 12) & 63];
        text[o + 2] = base64Alphabet[(triple >> 6) & 63];
        text[o + 3] = base64Alphabet[triple & 63];
    }
    // One leftover byte writes two characters and leaves "==". For example, "M" gives a triple of
    // 0x4D0000, which is 'T' (19) then 'Q' (16), so the result is "TQ==". Two leftover bytes write
    // three characters and leave one '='.
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t triple = at(i) << 16;
        if (rest == 2)
            triple |= at(i + 1) << 8;
        text[o] = base64Alphabet[(triple >> 18) & 63];
        text[o + 1] = base64Alphabet[(triple >> 12) & 63];
        if (rest == 2)
            text[o + 2] = base64Alphabet[(triple >> 6) & 63];
    }
    return text;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    // Built once. It maps each alphabet byte to its 6-bit value and every other byte, '='
    // included, to -1.
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table {};
        table.fill(-1);
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(base64Alphabet[i])] = i;
        return table;
    }();
    // The empty text passes here and decodes to an empty result.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Only the last one or two characters count as padding. For example, "TQ==" gives padding 2,
    // so the output has 3 - 2 = 1 byte.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes(text.size() / 4 * 3 - padding, '\0');
    auto value = [&](std::size_t index) { return values[static_cast<unsigned char>(text[index])]; };
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int a = value(i);
        int b = value(i + 1);
        int c = last && padding == 2 ? 0 : value(i + 2);
        int d = last && padding >= 1 ? 0 : value(i + 3);
        // "=" anywhere but the end, or any other character, is malformed.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        std::uint32_t triple = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12)
            | (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
        bytes[out++] = static_cast<char>((triple >> 16) & 0xFF);
        // The size checks stop the last group from writing the bytes that its padding stands for.
        if (out < bytes.size())
            bytes[out++] = static_cast<char>((triple >> 8) & 0xFF);
        if (out < bytes.size())
            bytes[out++] = static_cast<char>(triple & 0xFF);
    }
    return bytes;
}

// An empty text is valid. The check stops at the first sequence that decodeUtf8 refuses.
bool isValidUtf8(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        char32_t codePoint;
        std::size_t length = decodeUtf8(text, offset, codePoint);
        if (length == 0)
            return false;
        offset += length;
    }
    return true;
}

// Only A to Z change. The bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they pass
// through untouched.
std::string toLowerAscii(std::string_view text)
{
    std::string result(text);
    for (auto& character : result)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    return result;
}

std::string toUpperAscii(std::string_view text)
{
    std::string result(text);
    for (auto& character : result)
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    return result;
}

} // namespace oskel

namespace oskel {

namespace {

    // The text that from_chars is to read, which takes a minus sign but not
    // a plus sign: one leading plus is dropped, and a second sign after it
    // (or the empty text) gives nothing.
    std::optional<std::string_view> unsignedOrMinus(std::string_view text)
    {
        // For example, "+5" gives "5", "-5" is kept as it is, and "+-5", "++5" and "+" give
        // nothing.
        if (text.starts_with('+')) {
            text.remove_prefix(1);
            if (text.starts_with('-'))
                return std::nullopt;
        }
        if (text.empty() || text.starts_with('+'))
            return std::nullopt;
        return text;
    }

    template <typename Number> std::optional<Number> parseWhole(std::string_view raw)
    {
        auto text = unsignedOrMinus(raw);
        if (!text)
            return std::nullopt;
        Number value {};
        // The whole text must be consumed, so "12a" and " 12" fail, and a value out of range gives
        // errc::result_out_of_range, which also yields nothing.
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc {} || end != text->data() + text->size())
            return std::nullopt;
        return value;
    }

} // namespace

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) { return parseWhole<std::int64_t>(text); }

std::optional<double> parseDecimalNumber(std::string_view text)
{
    auto value = parseWhole<double>(text);
    // from_chars accepts "inf" and "nan" with or without a minus sign; the isfinite check turns
    // these away.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace oskel
