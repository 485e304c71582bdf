/*
 * Tests reading and writing property lists in the XML and binary formats, and the InstanceConfig
 * record kept in a bundle's Info.plist. Values go through serializePropertyList and back through
 * parsePropertyList. Parsing yields nothing for malformed input, deep nesting, text or keys that
 * are not UTF-8, and keys holding NUL. Writing any text or key that is not UTF-8 or holds NUL
 * throws PropertyListError. encodeInstanceConfig and decodeInstanceConfig map a config to and from
 * a dictionary; decoding refuses missing required keys and unknown enumeration values. readConfig
 * reads the record under OskelInstance in Contents/Info.plist and yields nothing for any other
 * shape.
 */
#include "common/InstanceConfig.hpp"
#include "common/PropertyList.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;

namespace {

// Holds one value of every kind: non-ASCII text, a negative integer and 2^40, raw bytes including
// NUL and 0xFF, and an array that holds a dictionary. A round trip must keep all of them equal.
PlistValue sampleValue()
{
    PlistDictionary nested { { "flag", true }, { "real", 0.5 } };
    return PlistDictionary {
        { "text", "Arabic \u0639\u0631\u0628\u064A" },
        { "negative", std::int64_t { -42 } },
        { "big", std::int64_t { 1 } << 40 },
        { "date", Date { 123 } }, // XML dates hold whole seconds
        { "data", PlistData { std::string("\0\x01\xFF", 3) } },
        { "list", PlistArray { "a", 1, nested } },
    };
}

InstanceConfig sampleConfig()
{
    InstanceConfig config;
    // Sets every field, including the optional ones, so a round trip that drops any field fails
    // the equality check.
    config.id = *Uuid::fromString("1A2B3C4D-0000-4000-8000-00000000ABCD");
    config.name = "Mail \u2019Work\u2019";
    config.bundleIdentifier = "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd";
    config.targetBundleID = "com.example.mail";
    config.strategy = SeparationStrategy::homeOverride;
    config.launchMode = LaunchMode::identity;
    config.dataPath = "~/Data";
    config.arguments = { "--one", "two words" };
    config.environment = { { "LANG", "ar" } };
    config.appearance = AppearanceOverride::dark;
    config.homeLinks = { "Documents" };
    config.url = "https://example.com/path?q=1";
    return config;
}

} // namespace

TEST(PropertyList, round_trips_every_type_in_both_formats)
{
    // parsePropertyList takes no format argument; it tells XML from binary by the bytes alone.
    for (auto format : { PlistFormat::xml, PlistFormat::binary }) {
        auto bytes = serializePropertyList(sampleValue(), format);
        auto parsed = parsePropertyList(bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, sampleValue());
    }
    auto xml = serializePropertyList(sampleValue(), PlistFormat::xml);
    // rfind at position 0 tests for a prefix: XML output must begin with exactly this declaration
    // and DOCTYPE, and binary output with its bplist00 magic.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist", 0), 0u);
    EXPECT_EQ(serializePropertyList(sampleValue(), PlistFormat::binary).rfind("bplist00", 0), 0u);
}

TEST(PropertyList, malformed_input_yields_nothing)
{
    // The inputs are empty input, unrelated text, a binary header followed by junk, and XML whose
    // dict has a key with no value.
    for (std::string bad : { std::string(), std::string("not a plist"), std::string("bplist00\xFF\xFF", 10),
             std::string("<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>") })
        EXPECT_FALSE(parsePropertyList(bad)) << bad;
}

TEST(InstanceConfig, encodes_and_decodes_through_both_formats)
{
    for (auto format : { PlistFormat::xml, PlistFormat::binary }) {
        auto bytes = serializePropertyList(encodeInstanceConfig(sampleConfig()), format);
        auto decoded = decodeInstanceConfig(*parsePropertyList(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, sampleConfig());
    }
    // A default config leaves the optional fields empty, and encoding then writes no key for any
    // of them.
    auto encoded = encodeInstanceConfig(InstanceConfig {});
    for (const char* optionalKey : { "targetBundleID", "targetPath", "dataPath", "language", "url" })
        EXPECT_FALSE(encoded.count(optionalKey)) << optionalKey;
}

TEST(InstanceConfig, required_keys_and_known_enumerations_are_enforced)
{
    // Encodes the full sample and removes one key, so each decode differs from a valid one by that
    // key alone.
    auto without = [](const char* key) {
        auto dictionary = encodeInstanceConfig(sampleConfig());
        dictionary.erase(key);
        return decodeInstanceConfig(dictionary);
    };
    for (const char* required : { "id", "name", "bundleIdentifier", "stubVersion", "strategy", "launchMode",
             "arguments", "environment", "appearance", "homeLinks" })
        EXPECT_FALSE(without(required)) << required;
    // language is optional when decoding: without it the config decodes with an empty language
    // rather than failing.
    auto noLanguage = without("language");
    ASSERT_TRUE(noLanguage);
    EXPECT_FALSE(noLanguage->language);

    auto dictionary = encodeInstanceConfig(sampleConfig());
    // An appearance name the decoder doesn't know makes the whole decode fail.
    dictionary["appearance"] = "Dark";
    EXPECT_FALSE(decodeInstanceConfig(dictionary));
    dictionary = encodeInstanceConfig(sampleConfig());
    // A single non-text element makes the arguments array, and so the whole decode, invalid.
    dictionary["arguments"] = PlistArray { "ok", 3 };
    EXPECT_FALSE(decodeInstanceConfig(dictionary));
    dictionary = encodeInstanceConfig(sampleConfig());
    // Unknown keys are ignored, so a record that carries extra keys still decodes.
    dictionary["futureKey"] = "ignored";
    EXPECT_TRUE(decodeInstanceConfig(dictionary));
}

TEST(InstanceConfig, readConfig_accepts_xml_or_binary_info_and_rejects_foreign_bundles)
{
    test::TemporaryDirectory folder;
    // Each fake bundle is a folder holding only Contents/Info.plist.
    auto infoPath = [&](const char* bundle) { return folder / bundle / "Contents" / "Info.plist"; };
    auto withRecord = [&](PlistValue record) {
        return PlistDictionary { { "CFBundleIdentifier", "x" }, { "OskelInstance", std::move(record) } };
    };
    test::writeFile(
        infoPath("Xml.app"), serializePropertyList(withRecord(encodeInstanceConfig(sampleConfig())), PlistFormat::xml));
    test::writeFile(infoPath("Binary.app"),
        serializePropertyList(withRecord(encodeInstanceConfig(sampleConfig())), PlistFormat::binary));
    // The record key holds a text instead of a dictionary.
    test::writeFile(infoPath("Text.app"), serializePropertyList(withRecord("a text"), PlistFormat::xml));
    // An Info.plist with no OskelInstance key at all.
    test::writeFile(infoPath("Foreign.app"),
        serializePropertyList(PlistDictionary { { "CFBundleIdentifier", "x" } }, PlistFormat::xml));
    // The top level is an array, not a dictionary.
    test::writeFile(infoPath("Array.app"), serializePropertyList(PlistArray { "x" }, PlistFormat::xml));
    test::writeFile(infoPath("Garbage.app"), "garbage");

    EXPECT_EQ(readConfig(folder / "Xml.app"), sampleConfig());
    EXPECT_EQ(readConfig(folder / "Binary.app"), sampleConfig());
    // Anything other than a dictionary with a valid record gives nothing rather than an error,
    // including a bundle with no Info.plist.
    for (const char* foreign : { "Text.app", "Foreign.app", "Array.app", "Garbage.app", "Missing.app" })
        EXPECT_FALSE(readConfig(folder / foreign)) << foreign;
}

TEST(PropertyList, absurdly_deep_nesting_is_refused_instead_of_exhausting_the_stack)
{
    // 200000 levels, far more than a recursive reader could take on the stack. The test passes
    // only if parsing returns nothing and the process survives.
    constexpr int depth = 200000;
    std::string xml = "<?xml version=\"1.0\"?><plist>";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(parsePropertyList(xml));

    // The same in the binary format: each array holds the next one.
    std::string binary = "bplist00";
    std::vector<std::uint64_t> offsets;
    // Object i starts at offsets[i]. It is a one-element array marker 0xA1 followed by the 4-byte
    // big-endian index of object i + 1; the last object is an empty array, 0xA0.
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(binary.size());
        binary.push_back(static_cast<char>(i + 1 < depth ? 0xA1 : 0xA0));
        if (i + 1 < depth)
            for (int shift = 24; shift >= 0; shift -= 8)
                binary.push_back(static_cast<char>(((i + 1) >> shift) & 0xFF));
    }
    // The offset table follows the objects, with one 4-byte big-endian offset per object.
    std::uint64_t table = binary.size();
    for (auto offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            binary.push_back(static_cast<char>((offset >> shift) & 0xFF));
    // The 32-byte trailer: bytes 8–15 hold the object count and bytes 24–31 the position of the
    // table, both big-endian. Bytes 16–23 stay zero, so the top object is the outermost array.
    std::string trailer(32, '\0');
    trailer[6] = 4; // offset size
    trailer[7] = 4; // reference size
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = static_cast<char>((static_cast<std::uint64_t>(depth) >> (56 - 8 * i)) & 0xFF);
        trailer[24 + i] = static_cast<char>((table >> (56 - 8 * i)) & 0xFF);
    }
    EXPECT_FALSE(parsePropertyList(binary + trailer));

    // Ordinary nesting still parses in both formats.
    PlistValue nested = PlistArray {};
    // Each step adds an array and a dictionary, so 100 steps on top of the empty array nest 201
    // containers. That is ordinary depth, and it must still parse in both formats.
    for (int i = 0; i < 100; ++i)
        nested = PlistArray { "x", PlistDictionary { { "k", nested } } };
    for (auto format : { PlistFormat::xml, PlistFormat::binary })
        EXPECT_TRUE(parsePropertyList(serializePropertyList(nested, format)));
}

TEST(PropertyList, texts_and_keys_must_be_utf8_to_be_read_or_written)
{
    using namespace std::string_literals;
    // A lone 0xFF byte and the overlong two-byte form of NUL are both invalid UTF-8, the first in
    // a text and the second in a key.
    for (auto bad :
        { "<plist><string>\xFF</string></plist>"s, "<plist><dict><key>\xC0\x80</key><true/></dict></plist>"s })
        EXPECT_FALSE(parsePropertyList(bad)) << bad;
    for (auto format : { PlistFormat::xml, PlistFormat::binary }) {
        // Writing checks each text and each key in either format, so a file the reader would
        // refuse is never produced.
        EXPECT_THROW(serializePropertyList(PlistArray { "ok", "\xFF" }, format), PropertyListError);
        EXPECT_THROW(serializePropertyList(PlistDictionary { { "\xFF", 1 } }, format), PropertyListError);
    }
}

TEST(PropertyList, texts_and_keys_holding_nul_characters_neither_abort_nor_get_cut)
{
    using namespace std::string_literals;
    // XML cannot hold a raw NUL; a file with one is malformed, not garbled.
    EXPECT_FALSE(parsePropertyList("<?xml version=\"1.0\"?><plist><string>a\0b</string></plist>"s));
    // A NUL inside a text of a binary file, as a UTF-16 unit ({"a": "x\0م"}),
    // is read whole.
    std::string utf16Text = "bplist00\xD1\x01\x02\x51\x61\x63\x00\x78\x00\x00\x06\x45\x08\x0B\x0D"s
        + std::string(6, '\0') + "\x01\x01"s + std::string(7, '\0') + "\x03"s + std::string(15, '\0') + "\x14"s;
    auto binary = parsePropertyList(utf16Text);
    ASSERT_TRUE(binary);
    // The expected value uses an s literal so the NUL stays inside the std::string; a plain
    // character pointer would end at it.
    EXPECT_EQ(*binary, PlistValue(PlistDictionary { { "a", "x\0\u0645"s } }));

    // A dictionary key holding a NUL ({"a\0م": "x"}) is refused.
    std::string utf16Key = "bplist00\xD1\x01\x02\x63\x00\x61\x00\x00\x06\x45\x51\x78\x08\x0B\x12"s
        + std::string(6, '\0') + "\x01\x01"s + std::string(7, '\0') + "\x03"s + std::string(15, '\0') + "\x14"s;
    EXPECT_FALSE(parsePropertyList(utf16Key));

    // Neither can be written; a failure deep inside a container is reported.
    for (auto format : { PlistFormat::xml, PlistFormat::binary }) {
        // The bad text sits under a dictionary and an array, after a valid text, so writing is
        // already under way when the error arises.
        PlistValue nestedText
            = PlistDictionary { { "list", PlistArray { "ok", PlistDictionary { { "k", "a\0b"s } } } } };
        EXPECT_THROW(serializePropertyList(nestedText, format), PropertyListError);
        PlistValue keyWithNul = PlistDictionary { { "a\0b"s, 1 } };
        EXPECT_THROW(serializePropertyList(keyWithNul, format), PropertyListError);
    }
}
