#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Why bytes are not one JSON document; what() says what was found where.
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A parsed JSON document that refers into the bytes it was parsed from
// instead of copying them: strings are kept as their raw text between the
// quotes and unescaped only when asked for. The bytes must outlive the
// document. Parsing is strict (RFC 8259: one value, UTF-8 strings, no
// trailing commas; a leading byte order mark is allowed) and bounded in depth.
class JsonDocument {
public:
    enum class Type : std::uint8_t { null, boolean, number, string, array, object };

    struct Value {
        Type type = Type::null;
        // Strings: the text holds at least one escape. Numbers: written
        // without fraction or exponent. Booleans: true.
        bool flag = false;
        std::uint32_t count = 0; // elements or members
        std::uint32_t first = 0; // index of the first element or member
        std::string_view raw; // a string's text between the quotes, or a number's text
    };

    struct Member {
        std::string_view key; // raw, as for string values
        bool keyEscaped = false;
        std::uint32_t value = 0;
    };

    static constexpr int maximumDepth = 256;

    // Called with each string value of at least `longString` bytes (its raw
    // text) as soon as it is parsed, while those bytes are still in the
    // processor's cache: a caller that reads long texts anyway (pictures'
    // Base64, megabytes of them) then does not fetch them from memory twice.
    using LongStringHandler = std::function<void(std::string_view raw)>;
    static constexpr std::size_t longString = 4096;

    // Raises JsonSyntaxError.
    explicit JsonDocument(std::string_view bytes, LongStringHandler onLongString = {});

    const Value& root() const { return m_values[m_root]; }
    const Value& element(const Value& array, std::size_t index) const
    {
        return m_values[m_elements[array.first + index]];
    }
    const Member& member(const Value& object, std::size_t index) const { return m_members[object.first + index]; }
    const Value& value(const Member& member) const { return m_values[member.value]; }

    // The value of `key` in `object` (the last one when a key repeats), or
    // nothing.
    const Value* find(const Value& object, std::string_view key) const;

    // A string value's text with its escapes resolved.
    static std::string text(const Value& string);
    static std::string keyText(const Member& member);

private:
    std::uint32_t parseValue(int depth);
    std::string_view parseString(bool& escaped);
    std::string_view parseNumber(bool& integral);
    void skipSpace();
    // Consumes `expected` when it comes next.
    bool take(char expected);
    // The items of an object or array up to `close`, separated by commas.
    template <typename ParseItem> void parseItems(char close, ParseItem parseItem);
    // Moves the stack's items from `base` on to the end of `into`; returns
    // their count and sets `first` to where they start.
    template <typename Item>
    static std::uint32_t moveTop(
        std::vector<Item>& stack, std::size_t base, std::vector<Item>& into, std::uint32_t& first);
    [[noreturn]] void fail(const std::string& what) const;

    std::string_view m_bytes;
    LongStringHandler m_onLongString;
    std::size_t m_at = 0;
    std::vector<Value> m_values;
    std::vector<std::uint32_t> m_elements;
    std::vector<Member> m_members;
    // Members and elements of the objects and arrays being parsed.
    std::vector<Member> m_memberStack;
    std::vector<std::uint32_t> m_elementStack;
    std::uint32_t m_root = 0;
};

} // namespace oskel
