/*
 * Unit tests for the shared helpers: UUID parsing and generation, including across a fork; enum
 * raw values; display-name cleanup; base64; the JSON writers' key order, escaping and number text;
 * JavaScript string literals; D-Bus application ids built from bundle identifiers; and atomic file
 * writing and reading. Each TEST stands alone, and the file tests each make their own
 * TemporaryDirectory, so no state passes between them. The forked child in the UUID test reports
 * back only through a pipe and its exit status, because _exit skips the parent's test teardown.
 */
#include "common/ApplicationId.hpp"
#include "common/AtomicFile.hpp"
#include "common/Enums.hpp"
#include "common/JsonWriter.hpp"
#include "common/Text.hpp"
#include "common/Uuid.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oskel;

TEST(Uuid, reads_any_case_and_writes_canonical_upper_case)
{
    // Lower-case hex is accepted on input, and uuidString always gives it back in upper case.
    auto uuid = Uuid::fromString("1a2b3c4d-0000-4000-8000-00000000abcd");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), "1A2B3C4D-0000-4000-8000-00000000ABCD");
    // Rejected in order: empty, no hyphens, a non-hex G, an underscore where a hyphen belongs, and
    // one digit too many in the last group.
    for (const char* bad : { "", "1A2B3C4D00004000800000000000ABCD", "1A2B3C4D-0000-4000-8000-00000000ABCG",
             "1A2B3C4D-0000-4000-8000_00000000ABCD", "1A2B3C4D-0000-4000-8000-00000000ABCDE" })
        EXPECT_FALSE(Uuid::fromString(bad)) << bad;
}

TEST(Uuid, random_identifiers_are_version_4_and_distinct)
{
    auto first = Uuid::random();
    auto second = Uuid::random();
    EXPECT_NE(first, second);
    // In the 8-4-4-4-12 layout, index 14 (8 + 1 + 4 + 1) is the first digit of the third group,
    // which holds the version.
    EXPECT_EQ(first.uuidString()[14], '4');
    EXPECT_EQ(Uuid::fromString(first.uuidString()), first);

    // A forked child must not repeat the ids its parent hands out next.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    pid_t child = ::fork();
    if (child == 0) {
        auto id = Uuid::random();
        // The child sends the raw 16 bytes and exits 0 only if the whole id was written.
        ssize_t written = ::write(channel[1], id.bytes.data(), id.bytes.size());
        ::_exit(written == 16 ? 0 : 1);
    }
    Uuid fromChild;
    EXPECT_EQ(::read(channel[0], fromChild.bytes.data(), 16), 16);
    ::waitpid(child, nullptr, 0);
    ::close(channel[0]);
    ::close(channel[1]);
    // If fork had copied the generator's state, the parent's next id would equal the child's.
    EXPECT_NE(fromChild, Uuid::random());
}

TEST(Enums, raw_values_are_the_case_names_and_matching_is_exact)
{
    EXPECT_EQ(rawValue(AppFamily::iOS), "iOS");
    EXPECT_EQ(rawValue(SeparationStrategy::electronUserDataDir), "electronUserDataDir");
    EXPECT_EQ(rawValue(BadgeColor::gray), "gray");
    // BadgeColor has exactly 12 cases; adding or removing one must update this count.
    EXPECT_EQ(allCases<BadgeColor>.size(), 12u);
    EXPECT_EQ(enumFromRaw<InstanceKind>("web"), InstanceKind::web);
    // Matching is case-sensitive, so "App" and "ios" both fail although "app" and "iOS" exist.
    EXPECT_FALSE(enumFromRaw<InstanceKind>("App"));
    EXPECT_FALSE(enumFromRaw<AppFamily>("ios"));
    for (auto family : allCases<AppFamily>)
        EXPECT_EQ(enumFromRaw<AppFamily>(rawValue(family)), family);
}

// Each case is checked twice: the cleaned text must match, and cleaning that result again must
// give it back unchanged.
TEST(Text, cleanDisplayName_removes_bidi_marks_and_trims_spaces_but_not_line_ends)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        { " \u200FMail ", "Mail" },
        { "\u202AWork\u202C Mail\u2069", "Work Mail" },
        { "\t\u00A0\u3000Notes\u2003", "Notes" },
        { "Notes\n", "Notes\n" },
        { "\u200E\u200F", "" },
        { "Already clean", "Already clean" },
        { "\u061CA\u2066B\u2067C\u2068", "ABC" },
        // Stray bytes around a dropped mark must not join into a new mark.
        { "a\xE2\u2068\x80\x8E b", "a\uFFFD\uFFFD\uFFFD b" },
        { "\xFF Caf\xC3", "\uFFFD Caf\uFFFD" },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(cleanDisplayName(item.input), item.expected) << item.input;
        EXPECT_EQ(cleanDisplayName(item.expected), item.expected) << item.input;
    }
}

TEST(Text, base64_round_trips_and_rejects_malformed_text)
{
    // Lengths 0 to 3 cover every padding case; the last input has an explicit length of 3 so its
    // leading NUL is kept.
    for (std::string bytes :
        { std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\0\xFF\x10", 3) })
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    // Rejected: missing padding, padding in the middle, text after padding, a space, and a
    // character outside the alphabet.
    for (const char* bad : { "Zm8", "Z=m8", "Zm8=Zm8=", "Zm 8", "Zm8*" })
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(JsonWriter, sorts_keys_escapes_slashes_and_uses_space_colon_space)
{
    nlohmann::json value = { { "b", "a/b" }, { "a", { 1, 2.5 } }, { "c", nlohmann::json::object() } };
    // Keys come out sorted, the separator is " : ", indentation is two spaces, "/" is written as
    // "\/", and an empty object stays {}.
    EXPECT_EQ(writePrettyJson(value), "{\n  \"a\" : [\n    1,\n    2.5\n  ],\n  \"b\" : \"a\\/b\",\n  \"c\" : {}\n}");
    // Invalid UTF-8 becomes U+FFFD so the file can always be read back.
    nlohmann::json bad = std::string("A\xFFZ\xC3\xA9");
    // Only the bad 0xFF byte becomes EF BF BD; the valid two-byte é after it is kept as is.
    EXPECT_EQ(writeCompactJson(bad), "\"A\xEF\xBF\xBDZ\xC3\xA9\"");
    EXPECT_TRUE(nlohmann::json::accept(writeCompactJson(bad)));
}

// Numbers are written without exponents even at 1e21 and 1.5e-7, negative zero keeps its sign, and
// each text parses back to the same double.
TEST(JsonWriter, numbers_are_plain_decimals_that_read_back_exactly)
{
    struct Case {
        double number;
        const char* text;
    } cases[] = {
        { 786000000.0, "786000000" },
        { 786000000.25, "786000000.25" },
        { -978307200.5, "-978307200.5" },
        { 0.1, "0.1" },
        { 1e21, "1000000000000000000000" },
        { 1.5e-7, "0.00000015" },
        { -0.0, "-0" },
    };
    for (const auto& item : cases) {
        auto text = writeCompactJson(item.number);
        EXPECT_EQ(text, item.text);
        EXPECT_EQ(nlohmann::json::parse(text).get<double>(), item.number) << text;
    }
    // The largest finite double and the negative smallest subnormal must also survive writing and
    // parsing.
    for (double extreme : { 1.7976931348623157e308, -4.9e-324 })
        EXPECT_EQ(nlohmann::json::parse(writeCompactJson(extreme)).get<double>(), extreme);
}

TEST(JsonWriter, javascript_literals_survive_hostile_text)
{
    struct Case {
        std::string_view text;
        std::string_view literal;
    } cases[] = {
        { "a'b", "\"a'b\"" },
        { "x\\\"y", "\"x\\\\\\\"y\"" },
        { "line\nbreak\r", "\"line\\nbreak\\r\"" },
        { "</script><script>alert(1)</script>", "\"<\\/script><script>alert(1)<\\/script>\"" },
        { "\u2028\u2029\u00e9", "\"\\u2028\\u2029\u00e9\"" },
        { std::string_view("nul\0\xff", 5), "\"nul\\u0000\uFFFD\"" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(javaScriptStringLiteral(item.text), item.literal) << item.text;
}

TEST(ApplicationId, every_element_becomes_a_valid_dbus_name_element)
{
    struct Case {
        std::string_view bundleIdentifier;
        std::string_view applicationId;
    } cases[] = {
        { "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd",
            "com.norvane.oskel.p.x1a2b3c4d00004000800000000000abcd" },
        { "com.norvane.oskel.p.ab2b3c4d00004000800000000000abcd",
            "com.norvane.oskel.p.ab2b3c4d00004000800000000000abcd" },
        { "org.example.my app+x", "org.example.my_app_x" },
        { "a..b", "a._.b" },
        { "single", "com.norvane.oskel.single" },
    };
    // An element starting with a digit gets an x prefix; space and + become underscores; an empty
    // element becomes _; a single-element name gets a fixed prefix.
    for (const auto& item : cases)
        EXPECT_EQ(applicationIdForBundleIdentifier(item.bundleIdentifier), item.applicationId) << item.bundleIdentifier;
}

TEST(AtomicFile, replaces_content_and_keeps_the_mode)
{
    test::TemporaryDirectory folder;
    auto path = folder / "file.txt";
    writeFileAtomically(path, "one");
    ::chmod(path.c_str(), 0600);
    writeFileAtomically(path, "two");
    EXPECT_EQ(readWholeFile(path), "two");
    struct stat status { };
    ::stat(path.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Exactly one entry in the folder means the temporary file used for the replace was removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file left";
}

TEST(AtomicFile, a_failed_replace_raises_and_leaves_no_temporary_file)
{
    // Renaming a file over a folder fails even for root.
    test::TemporaryDirectory folder;
    test::writeFile(folder / "target" / "kept.txt", "old");
    // The target is a non-empty folder, so the final rename fails and writeFileAtomically throws
    // FileError.
    EXPECT_THROW(writeFileAtomically(folder / "target", "new"), FileError);
    EXPECT_EQ(readWholeFile(folder / "target" / "kept.txt"), "old");
    // Only "target" remains, so the temporary file was cleaned up after the failure too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AtomicFile, writing_into_a_missing_folder_raises_with_the_file_name)
{
    test::TemporaryDirectory folder;
    try {
        writeFileAtomically(folder / "missing" / "Library.json", "x");
        FAIL() << "no error";
    } catch (const FileError& error) {
        // The message names only the file, in curly quotes, and not its folder.
        EXPECT_NE(std::string(error.what()).find("\u201CLibrary.json\u201D couldn\u2019t be saved"), std::string::npos);
    }
    // The missing folder was not created as a side effect.
    EXPECT_FALSE(readWholeFile(folder / "missing"));
}

TEST(AtomicFile, a_failed_read_leaves_errno_saying_why)
{
    test::TemporaryDirectory folder;
    struct Case {
        std::filesystem::path path;
        int errorNumber;
    } cases[] = { { folder.path(), EISDIR }, { folder / "missing", ENOENT } };
    for (const auto& [path, errorNumber] : cases) {
        // errno is reset before each call so the check sees only the value set by that read.
        errno = 0;
        EXPECT_FALSE(readWholeFile(path));
        EXPECT_EQ(errno, errorNumber) << path;
        errno = 0;
        EXPECT_FALSE(readFileBytes(path));
        EXPECT_EQ(errno, errorNumber) << path;
    }
}

TEST(AtomicFile, pieces_are_written_in_order_however_many_and_read_back_whole)
{
    // More pieces than one vectored write takes, empty ones, and one large
    // enough that the reader puts it in pages of its own.
    std::vector<std::string> parts;
    std::string whole;
    for (int i = 0; i < 3000; ++i) {
        // Every seventh piece, from i = 0 on, is empty; the rest are "i," strings.
        parts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + ",");
        if (i == 1500)
            parts.push_back(std::string(3 << 20, 'x'));
    }
    // The views point into parts, which must outlive the write below.
    std::vector<std::string_view> pieces(parts.begin(), parts.end());
    for (auto piece : pieces)
        whole += piece;
    test::TemporaryDirectory folder;
    auto path = folder / "file.txt";
    writeFileAtomically(path, pieces);
    EXPECT_EQ(readWholeFile(path), whole);
    auto bytes = readFileBytes(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->view(), whole);
    // Small files, and files that report no size, are read to their end too.
    writeFileAtomically(path, "small");
    EXPECT_EQ(readFileBytes(path)->view(), "small");
    // Files in /proc report a size of 0, so this passes only if the reader keeps reading to end of
    // file.
    auto status = readFileBytes("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->view().find("\nPid:"), std::string_view::npos);
    // One that grows the buffer several times on the way (sizes start at a
    // page): the bytes read before each growth are kept.
    auto maps = readFileBytes("/proc/self/smaps");
    ASSERT_TRUE(maps);
    // More than 16384 bytes forces several growths from a starting page size.
    EXPECT_GT(maps->view().size(), 16384u);
    // Both files list the same mappings from the start, so their first 8 bytes should match; this
    // shows the early bytes were kept across growths.
    EXPECT_TRUE(maps->view().starts_with(readWholeFile("/proc/self/maps")->substr(0, 8)));
    // The final newline shows the tail was not cut off at the last growth.
    EXPECT_EQ(maps->view().back(), '\n');
}
