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
