#include "common/JsonDocument.hpp"
#include "common/LazyBytes.hpp"
#include "common/Text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace oskel;

TEST(JsonDocument, accepts_and_refuses_exactly_what_a_strict_json_parser_does)
{
    // Each text is given to a well-tried parser as well: both must agree.
    const std::vector<std::string> cases = {
        "{}",
        "[]",
        " [1, -0, 0.5, 1e3, -2E-2, true, false, null] ",
        R"({"a":"x","a":"y"})",
        R"("\u00e9\ud83d\ude00\/\\\"\b\f\n\r\t")",
        "\"caf\xC3\xA9\"",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "+1",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"a\nb\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\"\xC0\xAF\"",
        "\"open",
        "[",
        "{",
        "tru",
        "nul",
        "[] []",
        "",
        "  ",
        "\"\xF4\x90\x80\x80\"",
        "[\"\xEF\xBB\xBF\"]",
        "\xEF\xBB\xBF[]",
    };
    for (const auto& text : cases) {
        bool expected = nlohmann::json::accept(text);
        bool accepted = true;
        try {
            JsonDocument document(text);
        } catch (const JsonSyntaxError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, expected) << text;
    }
}

TEST(JsonDocument, resolves_escapes_and_finds_the_last_of_repeated_keys)
{
    std::string text = R"({"k\u0065y":"1","key":"2","s":"\u00e9\ud83d\ude00\/\\\"\n"})";
    JsonDocument document(text);
    const auto* value = document.find(document.root(), "key");
    ASSERT_TRUE(value);
    EXPECT_EQ(JsonDocument::text(*value), "2");
    EXPECT_EQ(JsonDocument::text(*document.find(document.root(), "s")), "\u00e9\U0001F600/\\\"\n");
    EXPECT_FALSE(document.find(document.root(), "missing"));
}

TEST(JsonDocument, refuses_deep_nesting_without_exhausting_the_stack)
{
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_THROW(JsonDocument { deep }, JsonSyntaxError);
    std::string fine = std::string(JsonDocument::maximumDepth, '[') + std::string(JsonDocument::maximumDepth, ']');
    EXPECT_NO_THROW(JsonDocument { fine });
}

TEST(LazyBytes, keeps_only_the_writers_own_form_and_decodes_everything_else_the_same)
{
    std::string data = "\xFB\xFF\x00\x10?>picture";
    data.push_back('\0');
    auto canonical = base64Encode(data);
    std::string escaped;
    for (char c : canonical)
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    ASSERT_NE(escaped, canonical) << "the sample must contain a slash";

    auto kept = LazyBytes::fromLibraryText(escaped);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->libraryText(), escaped);
    EXPECT_EQ(kept->size(), data.size());
    EXPECT_EQ(kept->bytes(), data);
    EXPECT_EQ(*kept, LazyBytes(data));
    EXPECT_EQ(LazyBytes(data).libraryText(), escaped);
    EXPECT_FALSE(*kept == LazyBytes(data + "x"));

    // Valid JSON for the same data, but not the writer's form: these must be
    // decoded, so that the file is written back in the one canonical form.
    for (const std::string& other : { canonical, std::string("QR==") })
        EXPECT_FALSE(LazyBytes::fromLibraryText(other)) << other;
    for (std::string bad : { "QQ=", "Q===", "QQ=A", "Q\\Q==", "QQ\\", "QQ==\\/", " QQ==", "QQ\xC3\xA9", "\\\\/" })
        EXPECT_FALSE(LazyBytes::fromLibraryText(bad)) << bad;
    EXPECT_TRUE(LazyBytes::fromLibraryText(""));
    EXPECT_TRUE(LazyBytes::fromLibraryText("QQ=="));
}

namespace {

// The writer's form of Base64: every "/" written "\/".
std::string escapedSlashes(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '/' ? std::string("\\/") : std::string(1, c);
    return out;
}

} // namespace

TEST(LazyBytes, long_texts_are_kept_exactly_when_they_are_the_writers_form_whatever_the_position)
{
    // Long enough for the wide steps, with every kind of fault at every
    // position across their boundaries; the expectation is the definition:
    // the text is what the writer makes of some data.
    std::string data;
    for (int i = 0; i < 200; ++i)
        data.push_back(static_cast<char>(i * 37 + 11));
    const std::string good = escapedSlashes(base64Encode(data));
    ASSERT_GT(good.size(), 96u);
    ASSERT_TRUE(LazyBytes::fromLibraryText(good));
    auto isWritersForm = [](const std::string& text) {
        std::string unescaped;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/')
                unescaped += text[++i];
            else
                unescaped += text[i];
        auto decoded = base64Decode(unescaped);
        return decoded && escapedSlashes(base64Encode(*decoded)) == text;
    };
    for (std::size_t at = 0; at < 100; ++at)
        for (char replacement : { '/', '\\', '!', '\x80', '=', 'A', '\0' }) {
            std::string text = good;
            text[at] = replacement;
            EXPECT_EQ(LazyBytes::fromLibraryText(text).has_value(), isWritersForm(text)) << at << " " << replacement;
        }
    // The data survives a trip through the kept text.
    EXPECT_EQ(LazyBytes::fromLibraryText(good)->bytes(), data);
}

TEST(JsonDocument, escapes_anywhere_in_long_texts_are_found_and_resolved)
{
    // Escaped slashes are passed over in wide steps; every other escape, and
    // an escaped backslash before a slash, must still be seen wherever it
    // falls.
    const std::string plain(70, 'a');
    for (const std::string escape : { "\\/", "\\\\/", "\\\\", "\\n", "\\u00e9", "\\\"", "\\\\\\/" })
        for (std::size_t at = 0; at <= plain.size(); at += 3) {
            std::string body = plain.substr(0, at) + escape + plain.substr(at);
            std::string text = "[\"" + body + "\",\"" + plain + "\"]";
            JsonDocument document(text);
            const auto& first = document.element(document.root(), 0);
            EXPECT_EQ(JsonDocument::text(first), nlohmann::json::parse(text)[0].get<std::string>()) << text;
            EXPECT_EQ(first.raw, body);
            EXPECT_TRUE(first.flag) << text;
            EXPECT_FALSE(document.element(document.root(), 1).flag) << text;
        }
}
