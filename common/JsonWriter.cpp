/*
 * Serialises JSON in one fixed form. appendJsonString escapes text, appendJsonNumber writes
 * doubles as plain decimals, and writeValue walks an nlohmann tree recursively to give the pretty
 * or compact form. PrettyJsonWriter builds the pretty form by direct calls into m_out, tracking
 * the depth and whether the current container is still empty; callers must nest open, then key or
 * item before each value, then close. Long JSON passed to rawKept is held as a view with its
 * offset in m_out, and pieces() or take() put it back in place.
 */
#include "JsonWriter.hpp"

#include "Text.hpp"

#include <charconv>
#include <cmath>
#include <emmintrin.h>

namespace oskel {

namespace {

    // The offset of the first byte from `from` on that is not written as it
    // is: a quote, a backslash, a slash, a control character or a byte of a
    // multi-byte sequence. Paths and addresses are long runs of plain ASCII,
    // so sixteen bytes are tested at a time.
    std::size_t plainAsciiEnd(std::string_view text, std::size_t from)
    {
        // Only whole 16-byte blocks are tested. A shorter tail returns the offset where it starts,
        // and the caller checks those bytes one by one: for 20 plain bytes scanned from 0 this
        // gives 16.
        const char* data = text.data();
        std::size_t at = from;
        for (; at + 16 <= text.size(); at += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            // Signed: bytes from 0x80 up count as negative, below the space.
            __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('/')), _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20))));
            // Bit n of the mask is set when byte n is special, so the count of trailing zeros is
            // the first special lane: mask 0b1000 gives at + 3.
            if (int mask = _mm_movemask_epi8(special))
                return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        return at;
    }

} // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Bytes from runStart up to the current byte are not yet in `out`; flush copies them in one
    // append before an escape is written and once at the end.
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) { out.append(text.substr(runStart, end - runStart)); };
    for (std::size_t i = 0; i < text.size();) {
        // This can stop on a plain byte inside a tail shorter than 16 bytes, which the next test
        // steps over one at a time.
        i = plainAsciiEnd(text, i);
        if (i >= text.size())
            break;
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\' && byte != '/') {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            // Keep a whole valid UTF-8 sequence in the run; a bad byte becomes U+FFFD.
            std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > 1 && i + length <= text.size() && isValidUtf8(std::string_view(text.data() + i, length))) {
                i += length;
                continue;
            }
            flush(i);
            // U+FFFD in UTF-8, one per rejected byte: a lead byte cut off at the end, followed by
            // one continuation byte, gives two replacements.
            out += "\xEF\xBF\xBD";
            runStart = ++i;
            continue;
        }
        flush(i);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
        runStart = ++i;
    }
    flush(text.size());
    out.push_back('"');
}

void appendJsonNumber(std::string& out, double number)
{
    // JSON has no NaN or infinity, so these are written as 0.
    if (!std::isfinite(number)) {
        out += "0";
        return;
    }
    // Plain decimal digits, never an exponent: dates such as 786000000
    // seconds read as the same kind of number as every other date in the
    // file. Still the shortest text that reads back as this double; the
    // largest double has 309 integral digits.
    char buffer[400];
    // Fixed format without a precision gives the shortest decimal that reads back exactly. The
    // buffer also holds the smallest subnormal, which needs "0." and 324 decimal places.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

namespace {

    void writeValue(std::string& out, const nlohmann::json& value, int depth, bool pretty)
    {
        auto newline = [&](int level) {
            if (!pretty)
                return;
            out.push_back('\n');
            // Two spaces per nesting level; compact output adds neither the line break nor the
            // spaces.
            out.append(static_cast<std::size_t>(level) * 2, ' ');
        };
        switch (value.type()) {
        case nlohmann::json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            // nlohmann's object is a std::map: keys already iterate in byte
            // order, which for UTF-8 is code-point order.
            for (auto item = value.begin(); item != value.end(); ++item) {
                if (!first)
                    out.push_back(',');
                first = false;
                newline(depth + 1);
                appendJsonString(out, item.key());
                // The same separator as PrettyJsonWriter::key, so both writers give identical
                // pretty text.
                out += pretty ? " : " : ":";
                writeValue(out, item.value(), depth + 1, pretty);
            }
            newline(depth);
            out.push_back('}');
            return;
        }
        case nlohmann::json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first)
                    out.push_back(',');
                first = false;
                newline(depth + 1);
                writeValue(out, item, depth + 1, pretty);
            }
            newline(depth);
            out.push_back(']');
            return;
        }
        case nlohmann::json::value_t::string:
            appendJsonString(out, value.get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case nlohmann::json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case nlohmann::json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case nlohmann::json::value_t::number_float:
            appendJsonNumber(out, value.get<double>());
            return;
        // Null, and any type not handled above, is written as null.
        default:
            out += "null";
            return;
        }
    }

} // namespace

void PrettyJsonWriter::rawKept(std::string_view json)
{
    // Short text is copied. Longer text is recorded with the current end of m_out as its splice
    // point, so the splices are in increasing order of `at`.
    if (json.size() < smallestKept)
        m_out += json;
    else
        m_splices.push_back({ m_out.size(), json });
}

std::vector<std::string_view> PrettyJsonWriter::pieces() const
{
    std::vector<std::string_view> pieces;
    // One written piece and one kept text per splice, plus the written text after the last splice.
    pieces.reserve(m_splices.size() * 2 + 1);
    std::string_view out = m_out;
    std::size_t from = 0;
    for (const auto& splice : m_splices) {
        // Two splices at the same offset give an empty written piece between them.
        pieces.push_back(out.substr(from, splice.at - from));
        pieces.push_back(splice.text);
        from = splice.at;
    }
    pieces.push_back(out.substr(from));
    return pieces;
}

std::string PrettyJsonWriter::take()
{
    // With nothing kept, the buffer is moved out as it is and the writer is left empty.
    if (m_splices.empty())
        return std::move(m_out);
    std::string whole;
    std::size_t size = 0;
    auto pieces = this->pieces();
    for (auto piece : pieces)
        size += piece.size();
    whole.reserve(size);
    for (auto piece : pieces)
        whole += piece;
    // Cleared only after copying, because the pieces are views into m_out.
    m_out.clear();
    m_splices.clear();
    return whole;
}

void PrettyJsonWriter::open(char bracket)
{
    m_out.push_back(bracket);
    ++m_depth;
    // The next item or key in this container writes no comma before itself.
    m_first = true;
}

void PrettyJsonWriter::close(char bracket)
{
    --m_depth;
    // The close also leaves m_first false, so the parent's next member gets its comma.
    if (m_first) {
        // Nothing was written inside: "{}" or "[]".
        m_out.push_back(bracket);
        m_first = false;
        return;
    }
    newline();
    m_out.push_back(bracket);
}

void PrettyJsonWriter::item()
{
    if (!m_first)
        m_out.push_back(',');
    m_first = false;
    // The line break uses the current depth, so each member is indented one level deeper than its
    // container's bracket.
    newline();
}

void PrettyJsonWriter::key(std::string_view name)
{
    // Members go through item() so that commas and line breaks follow the same rule as array
    // elements.
    item();
    appendJsonString(m_out, name);
    m_out += " : ";
}

void PrettyJsonWriter::textOrNull(std::string_view name, const std::optional<std::string>& value)
{
    if (value)
        text(name, *value);
    else {
        key(name);
        m_out += "null";
    }
}

void PrettyJsonWriter::integer(std::string_view name, std::int64_t value)
{
    key(name);
    // Twenty characters cover the longest int64, the minimum with its minus sign.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void PrettyJsonWriter::textList(std::string_view name, const std::vector<std::string>& list)
{
    // The identity returns a reference, so no string is copied for each element.
    textList(name, list, [](const std::string& value) -> const std::string& { return value; });
}

void PrettyJsonWriter::newline()
{
    m_out.push_back('\n');
    m_out.append(static_cast<std::size_t>(m_depth) * 2, ' ');
}

std::string writePrettyJson(const nlohmann::json& value)
{
    std::string out;
    writeValue(out, value, 0, true);
    return out;
}

std::string writeCompactJson(const nlohmann::json& value)
{
    std::string out;
    writeValue(out, value, 0, false);
    return out;
}

std::string javaScriptStringLiteral(std::string_view text)
{
    std::string json;
    appendJsonString(json, text);
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json.compare(i, 3, "\xE2\x80\xA8") == 0 || json.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out.push_back(json[i]);
    }
    return out;
}

} // namespace oskel
