#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Pretty-prints JSON in the form the library file uses: object keys in
// code-point order, two-space indentation, " : " between key and value, "/"
// escaped as "\/", numbers in their shortest round-trip form
// written as plain decimals (no exponent). Bytes that are
// not UTF-8 are written as U+FFFD so the output always parses again.
std::string writePrettyJson(const nlohmann::json& value);

// The same on one line, for machine-readable command output.
std::string writeCompactJson(const nlohmann::json& value);

// The pieces of that form, for writers that build their output directly.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, double number);

// Writes the same pretty form straight into one buffer, without a tree in
// between, for output that is large (the library file, long listings). The
// caller writes each object's keys in code-point order, as the tree's map
// would have them.
class PrettyJsonWriter {
public:
    explicit PrettyJsonWriter(std::size_t reserve = 0) { m_out.reserve(reserve); }

    void open(char bracket);
    void close(char bracket);
    // Starts an element of an array.
    void item();
    // Starts a member of an object.
    void key(std::string_view name);

    void text(std::string_view value) { appendJsonString(m_out, value); }
    void text(std::string_view name, std::string_view value)
    {
        key(name);
        text(value);
    }
    void optionalText(std::string_view name, const std::optional<std::string>& value)
    {
        if (value)
            text(name, *value);
    }
    // Writes null when there is no value.
    void textOrNull(std::string_view name, const std::optional<std::string>& value);
    void number(std::string_view name, double value)
    {
        key(name);
        appendJsonNumber(m_out, value);
    }
    void integer(std::string_view name, std::int64_t value);
    void boolean(std::string_view name, bool value)
    {
        key(name);
        m_out += value ? "true" : "false";
    }
    void textList(std::string_view name, const std::vector<std::string>& list);
    // A list of texts made from other values (ids, say).
    template <typename Items, typename ToText> void textList(std::string_view name, const Items& list, ToText toText)
    {
        key(name);
        open('[');
        for (const auto& value : list) {
            item();
            text(toText(value));
        }
        close(']');
    }
    // Text that is already JSON, copied as it is.
    void raw(std::string_view json) { m_out += json; }
    // The same for text that outlives the writer's output: a long one is
    // referred to instead of copied, and pieces() gives it back in its place.
    void rawKept(std::string_view json);
    // Below this size a copy costs less than a piece of its own in a write.
    static constexpr std::size_t smallestKept = 16 * 1024;

    // The output, whole.
    std::string take();
    // The output in order, as its written parts and the kept texts between
    // them; valid while the writer and the kept texts are.
    std::vector<std::string_view> pieces() const;

private:
    void newline();

    // A kept text and where in m_out it goes.
    struct Splice {
        std::size_t at;
        std::string_view text;
    };

    std::string m_out;
    std::vector<Splice> m_splices;
    int m_depth = 0;
    bool m_first = true;
};
// A JavaScript string literal (in double quotes) holding `text`, safe to
// splice into script source: JSON's escaping, plus U+2028 and U+2029, which
// end a line in older script parsers, and "/" escaped so that no "</script>"
// can appear. Bytes that are not UTF-8 become U+FFFD.
std::string javaScriptStringLiteral(std::string_view text);

} // namespace oskel
