/*
 * Builds and splits the ICNS container. encodeIcns writes the "icns" tag and the file length, then
 * each entry's type, length and payload. parseIcns walks those records back out. icnsTypeForSize
 * gives the code used for a PNG frame of a given size when writing. Every length is a big-endian
 * 32-bit value that counts its own 8-byte header.
 */
#include "manager/icons/IcnsFile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace oskel {

namespace {

    struct FrameType {
        std::string_view type;
        int pixels;
    };

    // Frames we write, in the order the file holds them.
    constexpr std::array<FrameType, 7> writtenTypes { { { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 }, { "ic07", 128 },
        { "ic08", 256 }, { "ic09", 512 }, { "ic10", 1024 } } };

    // Writes the most significant byte first, so 0x00000108 becomes the bytes 00 00 01 08.
    void appendBigEndian(std::string& out, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((value >> shift) & 0xff));
    }

    // The caller must make sure that offset + 4 is within bytes. parseIcns ensures this by
    // checking the size first and through its loop condition.
    std::uint32_t readBigEndian(std::string_view bytes, std::size_t offset)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
        return value;
    }

} // namespace

std::optional<std::string_view> icnsTypeForSize(int pixels)
{
    for (const auto& frame : writtenTypes)
        if (frame.pixels == pixels)
            return frame.type;
    return std::nullopt;
}

std::string encodeIcns(const std::vector<IcnsEntry>& entries)
{
    std::string out = "icns";
    // Starts at 8 for the "icns" tag and the file's own length field; each entry then adds its
    // 8-byte header and its payload.
    std::size_t total = 8;
    for (const auto& entry : entries)
        total += 8 + entry.data.size();
    appendBigEndian(out, static_cast<std::uint32_t>(total));
    out.reserve(total);
    for (const auto& entry : entries) {
        // Cuts or pads type codes with spaces to exactly four bytes, so "ab" is written as "ab  "
        // and "ic10x" as "ic10".
        out += entry.type.substr(0, 4);
        out.append(4 - std::min<std::size_t>(4, entry.type.size()), ' ');
        appendBigEndian(out, static_cast<std::uint32_t>(8 + entry.data.size()));
        out += entry.data;
    }
    return out;
}

std::optional<std::vector<IcnsEntry>> parseIcns(std::string_view bytes)
{
    if (bytes.size() < 8 || !bytes.starts_with("icns"))
        return std::nullopt;
    // Some writers get the total wrong; the entries themselves are checked.
    std::size_t end = std::min<std::size_t>(bytes.size(), std::max<std::uint32_t>(8, readBigEndian(bytes, 4)));
    std::vector<IcnsEntry> entries;
    std::size_t offset = 8;
    // Stops once fewer than 8 bytes remain before end, so trailing bytes too short for a header
    // are ignored rather than rejected.
    while (offset + 8 <= end) {
        std::uint32_t length = readBigEndian(bytes, offset + 4);
        // A length under 8 could not cover its own header and would stall or step backwards; one
        // past end would read beyond the data. Either case rejects the whole file. For example,
        // with end 20 and offset 8, a length of 12 is accepted and moves offset to 20.
        if (length < 8 || length > end - offset)
            return std::nullopt;
        entries.push_back({ std::string(bytes.substr(offset, 4)), std::string(bytes.substr(offset + 8, length - 8)) });
        offset += length;
    }
    return entries;
}

} // namespace oskel
