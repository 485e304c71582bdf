/*
 * Parses JSON in one recursive-descent pass. Every value goes into one flat array, and the members
 * and elements of objects and arrays go into two more, as contiguous index ranges. Nested
 * containers finish before their parent, so items are collected on scratch stacks and moved into
 * the final lists when their container closes, which keeps each container's items together.
 * Strings are checked for valid escapes, surrogate pairs, UTF-8 and the absence of control
 * characters, but are kept raw; only text, keyText and key lookup resolve their escapes. The
 * string scan uses SSE2 to pass over sixteen ordinary bytes at a time.
 */
#include "JsonDocument.hpp"

#include "Text.hpp"

#include <cstring>
#include <emmintrin.h>

namespace oskel {

namespace {

    bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The four hexadecimal digits of a \u escape at `at`, or -1.
    int codeUnitAt(std::string_view text, std::size_t at)
    {
        // For example, "00e9" gives ((0·16+0)·16+14)·16+9 = 233.
        if (at + 4 > text.size())
            return -1;
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            int digit = hexDigitValue(text[i]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // The offset of the first byte in [from, end) that a string scan must look
    // at: a quote, a backslash (but see below), a control character or a byte
    // of a multi-byte sequence; sets `passedEscape` when it passed over an
    // escape. Image payloads are megabytes of plain ASCII, so sixteen bytes
    // are tested at a time.
    std::size_t nextSpecial(const char* data, std::size_t from, std::size_t end, bool& passedEscape)
    {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i slash = _mm_set1_epi8('/');
        const __m128i space = _mm_set1_epi8(0x20);
        // A backslash followed by a slash is passed over: pictures' Base64
        // has one every 64 bytes or so. The scan starts outside any escape,
        // so a backslash that begins another escape stops it before anything
        // after it could be misread.
        __m128i passed = _mm_setzero_si128();
        std::size_t at = from;
        // The second load reads one byte past the chunk, so 17 bytes must remain. The last bytes
        // are left to the loop below, which tests them one at a time.
        for (; at + 17 <= end; at += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
            __m128i backslashes = _mm_cmpeq_epi8(chunk, backslash);
            __m128i escapedSlashes = _mm_and_si128(backslashes, _mm_cmpeq_epi8(next, slash));
            // Signed: bytes from 0x80 up count as negative, below the space.
            __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmplt_epi8(chunk, space)),
                _mm_andnot_si128(escapedSlashes, backslashes));
            if (int mask = _mm_movemask_epi8(special)) {
                // Only escapes before the stop count.
                auto before = (1u << __builtin_ctz(static_cast<unsigned>(mask))) - 1;
                if (_mm_movemask_epi8(passed) || (static_cast<unsigned>(_mm_movemask_epi8(escapedSlashes)) & before))
                    passedEscape = true;
                return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
            passed = _mm_or_si128(passed, escapedSlashes);
        }
        if (_mm_movemask_epi8(passed))
            passedEscape = true;
        // In this tail loop any backslash stops the scan, even one before a slash, and parseString
        // then handles it.
        for (; at < end; ++at) {
            auto byte = static_cast<unsigned char>(data[at]);
            // Bytes from 0x80 stop the scan so that the caller can check the multi-byte sequence.
            if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
                return at;
        }
        return end;
    }

    // Encodes one code point as UTF-8. U+00E9 (233) is below 0x800, so it gives the two bytes 0xC3
    // 0xA9.
    void appendCodePoint(std::string& out, std::uint32_t codePoint)
    {
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    // Resolves the escapes of text the parser has already checked.
    std::string unescape(std::string_view raw)
    {
        std::string out;
        out.reserve(raw.size());
        std::size_t at = 0;
        while (at < raw.size()) {
            auto backslash = raw.find('\\', at);
            if (backslash == std::string_view::npos) {
                out.append(raw, at);
                break;
            }
            out.append(raw, at, backslash - at);
            // raw[backslash + 1] always exists, because parseString rejects a text that ends in a
            // lone backslash.
            char kind = raw[backslash + 1];
            at = backslash + 2;
            switch (kind) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                // The four hex digits were already checked by parseString, so this cannot return
                // -1 here.
                auto unit = static_cast<std::uint32_t>(codeUnitAt(raw, at));
                at += 4;
                if (unit >= 0xD800 && unit < 0xDC00) {
                    auto low = static_cast<std::uint32_t>(codeUnitAt(raw, at + 2));
                    at += 6;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendCodePoint(out, unit);
                break;
            }
            default: // '"', '\\' and '/' stand for themselves
                out.push_back(kind);
            }
        }
        return out;
    }

    // A key is unescaped only when it holds an escape; otherwise the raw bytes are compared
    // directly.
    bool rawEquals(std::string_view raw, bool escaped, std::string_view key)
    {
        return escaped ? unescape(raw) == key : raw == key;
    }

} // namespace

JsonDocument::JsonDocument(std::string_view bytes, LongStringHandler onLongString)
    : m_bytes(bytes)
    , m_onLongString(std::move(onLongString))
{
    // Editors on some systems start UTF-8 files with a byte order mark.
    if (m_bytes.substr(0, 3) == "\xEF\xBB\xBF")
        m_at = 3;
    // Room for a value every few dozen bytes, as records have: growing the
    // lists by doubling copied them over and over. Pages not used are never
    // touched, so the room costs no memory.
    m_values.reserve(bytes.size() / 24 + 16);
    m_members.reserve(bytes.size() / 48 + 16);
    skipSpace();
    // Children are pushed before their parent, so the root is the last value parsed, and its index
    // is kept.
    m_root = parseValue(0);
    // Empties the scratch stacks, which are only used while containers are still open.
    m_memberStack = {};
    m_elementStack = {};
    skipSpace();
    // Only whitespace may follow the root value.
    if (m_at != m_bytes.size())
        fail("unexpected text after the document");
}

void JsonDocument::fail(const std::string& what) const
{
    // The byte offset in the message is where parsing stopped.
    throw JsonSyntaxError(what + " at byte " + std::to_string(m_at));
}

void JsonDocument::skipSpace()
{
    while (m_at < m_bytes.size() && isSpace(m_bytes[m_at]))
        ++m_at;
}

bool JsonDocument::take(char expected)
{
    if (m_at >= m_bytes.size() || m_bytes[m_at] != expected)
        return false;
    ++m_at;
    return true;
}

template <typename ParseItem> void JsonDocument::parseItems(char close, ParseItem parseItem)
{
    skipSpace();
    // A close right away is an empty container. Otherwise each item must be followed by a comma or
    // the close, and "[1,]" fails when the next item finds ']'.
    if (take(close))
        return;
    for (;;) {
        skipSpace();
        parseItem();
        skipSpace();
        if (take(','))
            continue;
        if (take(close))
            return;
        fail(std::string("expected \u201C,\u201D or \u201C") + close + "\u201D");
    }
}

// Nested objects and arrays pushed onto the stack and took their items off
// again meanwhile, so the items of this one are the stack's top.
template <typename Item>
std::uint32_t JsonDocument::moveTop(
    std::vector<Item>& stack, std::size_t base, std::vector<Item>& into, std::uint32_t& first)
{
    // For example, a stack of 5 with base 2 appends 3 items to into, sets first to into's old size
    // and returns 3.
    first = static_cast<std::uint32_t>(into.size());
    into.insert(into.end(), stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
    stack.resize(base);
    return static_cast<std::uint32_t>(into.size()) - first;
}

std::uint32_t JsonDocument::parseValue(int depth)
{
    // depth counts the enclosing containers, and the limit bounds the recursion.
    if (depth > maximumDepth)
        fail("nesting deeper than " + std::to_string(maximumDepth) + " levels");
    if (m_at >= m_bytes.size())
        fail("unexpected end of the text");
    Value value;
    char c = m_bytes[m_at];
    auto literal = [&](std::string_view word) {
        if (m_bytes.substr(m_at, word.size()) != word)
            fail("invalid literal");
        m_at += word.size();
    };
    switch (c) {
    case '{': {
        ++m_at;
        value.type = Type::object;
        // base is where this object's members begin on the shared stack. Nested objects push above
        // it and take theirs off again before this one closes.
        std::size_t base = m_memberStack.size();
        parseItems('}', [&] {
            if (m_at >= m_bytes.size() || m_bytes[m_at] != '"')
                fail("expected a key");
            Member member;
            member.key = parseString(member.keyEscaped);
            skipSpace();
            if (!take(':'))
                fail("expected \u201C:\u201D");
            skipSpace();
            member.value = parseValue(depth + 1);
            // A member is pushed only after its value is parsed, so any inner object has already
            // moved its own members off the stack.
            m_memberStack.push_back(member);
        });
        value.count = moveTop(m_memberStack, base, m_members, value.first);
        break;
    }
    case '[': {
        ++m_at;
        value.type = Type::array;
        std::size_t base = m_elementStack.size();
        parseItems(']', [&] { m_elementStack.push_back(parseValue(depth + 1)); });
        value.count = moveTop(m_elementStack, base, m_elements, value.first);
        break;
    }
    case '"':
        value.type = Type::string;
        value.raw = parseString(value.flag);
        // The handler runs as soon as the string is met, before the rest is parsed, so it may have
        // run even when a later syntax error throws.
        if (value.raw.size() >= longString && m_onLongString)
            m_onLongString(value.raw);
        break;
    case 't':
        literal("true");
        value.type = Type::boolean;
        value.flag = true;
        break;
    case 'f':
        literal("false");
        value.type = Type::boolean;
        break;
    case 'n':
        literal("null");
        // null keeps the default type and flag.
        break;
    default:
        // A leading '+' or '.' is rejected here. Only '-' and digits reach parseNumber.
        if (c != '-' && (c < '0' || c > '9'))
            fail("unexpected character");
        value.type = Type::number;
        value.raw = parseNumber(value.flag);
    }
    // Because a container is pushed after its items, its index is higher than theirs.
    m_values.push_back(value);
    return static_cast<std::uint32_t>(m_values.size() - 1);
}

std::string_view JsonDocument::parseString(bool& escaped)
{
    escaped = false;
    // parseString is called with m_at on the opening quote, so start is the first byte of the
    // text.
    std::size_t start = ++m_at;
    const char* data = m_bytes.data();
    std::size_t end = m_bytes.size();
    for (;;) {
        // nextSpecial may set escaped for "\/" sequences it passed over without stopping.
        m_at = nextSpecial(data, m_at, end, escaped);
        if (m_at >= end)
            fail("a text without its closing quote");
        auto byte = static_cast<unsigned char>(data[m_at]);
        if (byte == '"') {
            // raw leaves out both quotes.
            auto raw = m_bytes.substr(start, m_at - start);
            ++m_at;
            return raw;
        }
        if (byte == '\\') {
            escaped = true;
            if (m_at + 1 >= end)
                fail("a text without its closing quote");
            char kind = data[m_at + 1];
            if (kind == 'u') {
                int unit = codeUnitAt(m_bytes, m_at + 2);
                if (unit < 0)
                    fail("an invalid \\u escape");
                m_at += 6;
                if (unit >= 0xDC00 && unit < 0xE000)
                    fail("a low surrogate without its high surrogate");
                if (unit >= 0xD800 && unit < 0xDC00) {
                    int low = m_at + 1 < end && data[m_at] == '\\' && data[m_at + 1] == 'u'
                        ? codeUnitAt(m_bytes, m_at + 2)
                        : -1;
                    if (low < 0xDC00 || low >= 0xE000)
                        fail("a high surrogate without its low surrogate");
                    m_at += 6;
                }
                continue;
            }
            switch (kind) {
            case '/': // the common one: every slash of a picture's Base64
            case '"':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                m_at += 2;
                continue;
            default:
                fail("an invalid escape");
            }
        }
        if (byte < 0x20)
            fail("a control character inside a text");
        // Any other byte stopped at is 0x80 or above and must begin a valid UTF-8 sequence, which
        // is skipped whole.
        char32_t codePoint = 0;
        std::size_t length = decodeUtf8(m_bytes, m_at, codePoint);
        if (length == 0)
            fail("a text that is not UTF-8");
        m_at += length;
    }
}

std::string_view JsonDocument::parseNumber(bool& integral)
{
    std::size_t start = m_at;
    auto digits = [&] {
        std::size_t first = m_at;
        while (m_at < m_bytes.size() && m_bytes[m_at] >= '0' && m_bytes[m_at] <= '9')
            ++m_at;
        return m_at - first;
    };
    // Only '-' or a digit leads here, so this byte exists.
    if (m_bytes[m_at] == '-')
        ++m_at;
    // A leading zero stands alone. In "012" the number ends after "0", and the "1" then fails
    // where a comma, close or end was expected.
    if (m_at < m_bytes.size() && m_bytes[m_at] == '0')
        ++m_at;
    else if (digits() == 0)
        fail("an invalid number");
    integral = true;
    // A dot needs at least one digit after it, so "1." fails.
    if (m_at < m_bytes.size() && m_bytes[m_at] == '.') {
        ++m_at;
        integral = false;
        if (digits() == 0)
            fail("an invalid number");
    }
    // For example, "-2.5e+3" gives integral false and the raw text "-2.5e+3".
    if (m_at < m_bytes.size() && (m_bytes[m_at] == 'e' || m_bytes[m_at] == 'E')) {
        ++m_at;
        integral = false;
        if (m_at < m_bytes.size() && (m_bytes[m_at] == '+' || m_bytes[m_at] == '-'))
            ++m_at;
        if (digits() == 0)
            fail("an invalid number");
    }
    return m_bytes.substr(start, m_at - start);
}

const JsonDocument::Value* JsonDocument::find(const Value& object, std::string_view key) const
{
    const Value* found = nullptr;
    // All members are scanned without stopping, so a repeated key yields its last value. The cost
    // grows with the member count.
    for (std::uint32_t i = 0; i < object.count; ++i) {
        const Member& candidate = m_members[object.first + i];
        // An escaped key is unescaped again on each comparison.
        if (rawEquals(candidate.key, candidate.keyEscaped, key))
            found = &m_values[candidate.value];
    }
    return found;
}

std::string JsonDocument::text(const Value& string)
{
    return string.flag ? unescape(string.raw) : std::string(string.raw);
}

std::string JsonDocument::keyText(const Member& member)
{
    return member.keyEscaped ? unescape(member.key) : std::string(member.key);
}

} // namespace oskel
