/*
 * Tests the icns container end to end. One test writes a full icon set through
 * IconRenderer::writeIcon and checks its seven PNG frames with parseIcns and with the external
 * icns2png tool. Others check that a failed write keeps the old file, that encodeIcns and
 * parseIcns round-trip while damaged bytes are rejected, and that decodeIcnsImage reads classic
 * RLE, ARGB and PNG entries. The helpers repeat and plane build the run-length planes that classic
 * entries hold, so those inputs can be written by hand.
 */
#include "IconTestSupport.hpp"
#include "common/AtomicFile.hpp"
#include "manager/icons/IcnsFile.hpp"
#include "manager/icons/IconRenderer.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace oskel;
using oskel::test::colorNear;
using oskel::test::samePixels;
using oskel::test::solidPng;
using oskel::test::TemporaryDirectory;

namespace {

// Runs a shell command and returns everything it wrote to standard output. If the pipe cannot be
// opened the result is empty, and the exit status is ignored, so callers judge only by the text.
std::string runCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // fread returns 0 at end of stream or on error, which ends the loop; each chunk of up to
        // 512 bytes is appended as read.
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}

// A run of `count` (3 to 130) copies of `value` in the icon RLE.
std::string repeat(int count, unsigned char value)
{
    // The control byte is count plus 125, so 3 gives 128 and 130 gives 255; the byte after it is
    // the value to repeat.
    return { static_cast<char>(count + 125), static_cast<char>(value) };
}

// One plane of `total` bytes of one value.
std::string plane(int total, unsigned char value)
{
    std::string out;
    while (total > 0) {
        // Runs are at most 130 bytes, the most a repeat control byte can hold; 256 bytes, for
        // example, become 130 and then 126.
        int run = std::min(total, 130);
        // Leftovers of one or two bytes are too short for a repeat run, so they are written as a
        // literal run: a control byte of the length minus one, then the bytes themselves.
        if (run < 3) {
            out += static_cast<char>(run - 1);
            out.append(static_cast<std::size_t>(run), static_cast<char>(value));
        } else {
            out += repeat(run, value);
        }
        total -= run;
    }
    return out;
}

} // namespace

TEST(IcnsFile, the_icon_file_holds_seven_png_frames_that_an_independent_reader_lists)
{
    TemporaryDirectory folder;
    auto path = folder / "OskelIcon.icns";
    IconSpec spec;
    spec.badge = IconBadge::text;
    spec.badgeValue = "W2";
    // The appearance callback returns false. The returned string is compared below with the
    // 512-pixel frame.
    auto largeFrame = IconRenderer([] { return false; }).writeIcon(std::nullopt, spec, "Work", path);

    auto entries = parseIcns(*readWholeFile(path));
    ASSERT_TRUE(entries);
    // Checked before the exact count so that index 5 can be read even when the count is wrong.
    ASSERT_GE(entries->size(), 6u);
    EXPECT_EQ(largeFrame, (*entries)[5].data) << "the 512-pixel frame as written";
    const std::pair<const char*, int> expected[] = { { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 }, { "ic07", 128 },
        { "ic08", 256 }, { "ic09", 512 }, { "ic10", 1024 } };
    ASSERT_EQ(entries->size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ((*entries)[i].type, expected[i].first);
        auto frame = decodeImage((*entries)[i].data);
        ASSERT_TRUE(frame) << expected[i].first;
        EXPECT_EQ(frame->width(), expected[i].second);
        EXPECT_EQ(frame->height(), expected[i].second);
    }

    // The largest frame is compressed in bands on two threads; it still holds
    // exactly what was drawn.
    IconRenderer renderer([] { return false; });
    // The last entry is the 1024 frame. It must equal a fresh render of the same spec pixel for
    // pixel, not just approximately.
    EXPECT_TRUE(samePixels(*decodeImage(entries->back().data), *renderer.render(1024, std::nullopt, spec, "Work")));

    // stderr is merged in so that failure messages show whatever the tool reported.
    std::string listing = runCommand("icns2png -l '" + path.string() + "' 2>&1");
    for (const auto& [type, size] : expected)
        EXPECT_NE(listing.find("'" + std::string(type) + "'"), std::string::npos) << type << "\n" << listing;
    EXPECT_NE(listing.find("7 elements total"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'ic10' 1024x1024 32-bit"), std::string::npos) << listing;
}

TEST(IcnsFile, writing_into_a_missing_folder_raises_and_a_failed_write_keeps_the_old_file)
{
    TemporaryDirectory folder;
    IconRenderer renderer([] { return false; });
    EXPECT_THROW(renderer.writeIcon(std::nullopt, IconSpec {}, "A", folder / "missing" / "OskelIcon.icns"), FileError);

    auto path = folder / "OskelIcon.icns";
    renderer.writeIcon(std::nullopt, IconSpec {}, "A", path);
    std::string first = *readWholeFile(path);
    // With only read and execute left on the folder, no new file can be created in it, so writing
    // the replacement fails.
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(folder.path().c_str(), W_OK) != 0) { // root can write anyway
        IconSpec other;
        other.colorName = "red";
        EXPECT_THROW(renderer.writeIcon(std::nullopt, other, "B", path), FileError);
        // The failed write must leave the earlier bytes in place, not a partial or empty file.
        EXPECT_EQ(*readWholeFile(path), first);
    }
}

TEST(IcnsFile, encoding_and_parsing_round_trip_and_damaged_containers_are_rejected)
{
    std::vector<IcnsEntry> entries { { "ic07", "abc" }, { "info", std::string(300, 'x') } };
    std::string bytes = encodeIcns(entries);
    // The header is the four-byte type followed by a big-endian total length. Here that length
    // counts 8 for the header, 8 + 3 for ic07 and 8 + 300 for info.
    EXPECT_EQ(bytes.substr(0, 8), std::string("icns\0\0\x01\x47", 8));
    EXPECT_EQ(parseIcns(bytes), entries);

    EXPECT_FALSE(parseIcns(""));
    // The magic is wrong even though the length is well formed.
    EXPECT_FALSE(parseIcns("icnx\0\0\0\x08"));
    EXPECT_FALSE(parseIcns(bytes.substr(0, bytes.size() - 1))); // last entry runs past the end
    // The first entry's length field occupies bytes 12 to 15 and holds 11, so clearing its low
    // byte makes it 0.
    std::string zeroLength = bytes;
    zeroLength[8 + 4 + 3] = 0; // an entry shorter than its own header
    EXPECT_FALSE(parseIcns(zeroLength));
    // A bare eight-byte header is valid and yields an empty list, unlike the empty string, which
    // is rejected.
    EXPECT_EQ(parseIcns(std::string("icns\0\0\0\x08", 8)), std::vector<IcnsEntry> {});
}

TEST(IcnsFile, classic_rle_and_argb_entries_decode_with_their_masks)
{
    // is32: a literal run of three bytes then runs; red with a half mask.
    std::string red = std::string("\x02\xff\xff\xff", 4) + plane(253, 255);
    // A 16 × 16 plane is 256 bytes. The red plane gets 3 literal bytes plus 253 repeated ones;
    // green and blue are zero.
    std::string is32 = red + plane(256, 0) + plane(256, 0);
    // The s8mk mask supplies the alpha plane, 128 for every pixel, hence the expected alpha of
    // 128.
    auto small = decodeIcnsImage({ { "is32", is32 }, { "s8mk", std::string(256, '\x80') } });
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 16);
    EXPECT_TRUE(colorNear(small->pixel(5, 5), { 255, 0, 0, 128 }, 2));

    // it32 starts with four zero bytes; without a mask it is opaque.
    std::string it32 = std::string(4, '\0') + plane(16384, 0) + plane(16384, 0) + plane(16384, 255);
    // it32 is chosen over the smaller is32, as the width of 128 shows. No mask entry is given, so
    // alpha is 255.
    auto large = decodeIcnsImage({ { "it32", it32 }, { "is32", is32 } });
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 128);
    EXPECT_TRUE(colorNear(large->pixel(127, 127), { 0, 0, 255, 255 }));

    // ic05: "ARGB" then alpha, red, green and blue planes.
    std::string ic05 = "ARGB" + plane(1024, 255) + plane(1024, 0) + plane(1024, 200) + plane(1024, 0);
    auto argb = decodeIcnsImage({ { "ic05", ic05 } });
    ASSERT_TRUE(argb);
    EXPECT_EQ(argb->width(), 32);
    EXPECT_TRUE(colorNear(argb->pixel(0, 31), { 0, 200, 0, 255 }));
}

TEST(IcnsFile, the_largest_decodable_entry_wins_and_broken_entries_are_skipped)
{
    std::string png64 = solidPng(64, 64, { 0, 0, 255, 255 });
    std::string png256 = solidPng(256, 256, { 255, 0, 0, 255 });
    // Both frames decode, and the 256-pixel one wins though it is listed second.
    auto best = decodeIcnsImage({ { "icp6", png64 }, { "ic08", png256 } });
    ASSERT_TRUE(best);
    EXPECT_EQ(best->width(), 256);

    // A JPEG 2000 or damaged large frame gives way to a smaller one.
    std::string jpeg2000("\0\0\0\x0cjP  \r\n\x87\n", 12);
    // 100 bytes in one plane fall far short of the three 16384-byte planes it32 needs.
    std::string truncatedRle = plane(100, 1);
    auto fallback = decodeIcnsImage(
        { { "ic10", jpeg2000 }, { "ic09", png256.substr(0, 60) }, { "it32", truncatedRle }, { "icp6", png64 } });
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->width(), 64);

    // An entry's type decides whether it is read as a picture. The valid PNG bytes under "TOC "
    // are not used, so nothing decodes.
    EXPECT_FALSE(decodeIcnsImage({ { "ic10", jpeg2000 }, { "TOC ", png64 }, { "icnV", "1234" } }));
    EXPECT_FALSE(decodeIcnsImage({}));
}
