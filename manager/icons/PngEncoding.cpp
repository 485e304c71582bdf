#include "manager/icons/PngEncoding.hpp"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <zlib.h>

namespace oskel {

namespace {

    void appendBigEndian(std::string& out, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((value >> shift) & 0xff));
    }

    void appendChunk(std::string& out, std::string_view type, std::string_view data)
    {
        appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
        std::size_t start = out.size();
        out += type;
        out += data;
        appendBigEndian(out,
            static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start))));
    }

    std::uint8_t unpremultiply(std::uint32_t sample, std::uint32_t alpha)
    {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sample * 255 + alpha / 2) / alpha));
    }

    // One row of the bitmap as straight RGBA. Opaque and clear pixels, most
    // of an icon, only change byte order; the rest are unpremultiplied.
    void straightRow(const std::uint32_t* row, int width, std::uint8_t* out)
    {
        if constexpr (std::endian::native == std::endian::little) {
            // Native ARGB words become R, G, B, A bytes by swapping red and
            // blue, a few whole-word operations the compiler vectorises.
            for (int x = 0; x < width; ++x) {
                std::uint32_t value = row[x];
                std::uint32_t swapped = (value & 0xff00ff00u) | ((value >> 16) & 0xffu) | ((value & 0xffu) << 16);
                std::memcpy(out + 4 * x, &swapped, 4);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                std::uint32_t value = row[x];
                out[4 * x] = static_cast<std::uint8_t>(value >> 16);
                out[4 * x + 1] = static_cast<std::uint8_t>(value >> 8);
                out[4 * x + 2] = static_cast<std::uint8_t>(value);
                out[4 * x + 3] = static_cast<std::uint8_t>(value >> 24);
            }
        }
        // Translucent pixels are looked for a block at a time, a test the
        // compiler vectorises, since most blocks have none.
        constexpr int block = 16;
        for (int start = 0; start < width; start += block) {
            int end = std::min(width, start + block);
            std::uint32_t translucent = 0;
            for (int x = start; x < end; ++x)
                translucent |= static_cast<std::uint32_t>((row[x] >> 24) - 1 < 254);
            if (!translucent)
                continue;
            for (int x = start; x < end; ++x) {
                std::uint32_t alpha = row[x] >> 24;
                if (alpha - 1 < 254) {
                    for (int channel = 0; channel < 3; ++channel)
                        out[4 * x + channel] = unpremultiply(out[4 * x + channel], alpha);
                }
            }
        }
    }

    // Writes the filter byte and the filtered row that is smallest by the
    // usual estimate (sum of absolute differences): "sub" suits vertical
    // gradients and flat rows, "up" horizontal ones. Both are worked out in
    // one pass.
    void filterRow(const std::uint8_t* now, const std::uint8_t* before, std::size_t rowBytes, std::uint8_t* vertical,
        std::uint8_t* filtered)
    {
        auto magnitude = [](std::uint8_t value) {
            return static_cast<unsigned>(std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
        };
        std::uint8_t* sub = filtered + 1;
        unsigned subCost = 0;
        unsigned upCost = 0;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            auto left = static_cast<std::uint8_t>(now[i] - (i >= 4 ? now[i - 4] : 0));
            auto up = static_cast<std::uint8_t>(now[i] - before[i]);
            sub[i] = left;
            vertical[i] = up;
            subCost += magnitude(left);
            upCost += magnitude(up);
        }
        filtered[0] = 1;
        if (subCost > 0 && upCost < subCost) {
            filtered[0] = 2;
            std::copy(vertical, vertical + rowBytes, sub);
        }
    }

    // Runs deflate over the pending input with `flush`, growing `out` when
    // it fills; `used` counts the bytes written so far.
    bool pump(z_stream& stream, std::vector<std::uint8_t>& out, std::size_t& used, int flush)
    {
        for (;;) {
            if (used == out.size())
                out.resize(out.size() * 2 + 4096);
            stream.next_out = out.data() + used;
            stream.avail_out = static_cast<uInt>(out.size() - used);
            int status = deflate(&stream, flush);
            used = out.size() - stream.avail_out;
            if (status == Z_STREAM_ERROR)
                return false;
            if (flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_out != 0)
                return true;
        }
    }

    // Rows go to deflate a few at a time, so that the filtered bytes are
    // still in the cache when they are compressed.
    constexpr int rowsPerSlice = 16;

} // namespace

PngEncoding::PngEncoding(RgbaImage image, int bands)
    : m_image(std::move(image))
{
    cairo_surface_t* surface = m_image.surface();
    cairo_surface_flush(surface);
    m_pixels = cairo_image_surface_get_data(surface);
    m_stride = cairo_image_surface_get_stride(surface);
    m_width = m_image.width();
    int height = m_image.height();
    int count = std::clamp(bands, 1, height);
    for (int index = 0; index < count; ++index) {
        Band band;
        band.firstRow = static_cast<int>(static_cast<long long>(height) * index / count);
        band.endRow = static_cast<int>(static_cast<long long>(height) * (index + 1) / count);
        m_bands.push_back(std::move(band));
    }
}

void PngEncoding::encodeBand(int index) noexcept
{
    Band& band = m_bands[static_cast<std::size_t>(index)];
    bool last = index + 1 == bandCount();
    try {
        std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
        // Kept per thread: an icon file's frames reuse them.
        thread_local std::vector<std::uint8_t> previous;
        thread_local std::vector<std::uint8_t> current;
        thread_local std::vector<std::uint8_t> vertical;
        thread_local std::vector<std::uint8_t> slice;
        thread_local std::vector<std::uint8_t> out;
        previous.assign(rowBytes, 0);
        current.resize(rowBytes);
        vertical.resize(rowBytes);
        slice.resize((rowBytes + 1) * rowsPerSlice);
        auto row = [&](int y) { return reinterpret_cast<const std::uint32_t*>(m_pixels + std::size_t(y) * m_stride); };
        // "Up" looks at the row above the band, which another band encodes.
        if (band.firstRow > 0)
            straightRow(row(band.firstRow - 1), m_width, previous.data());

        // Raw deflate at its fastest setting: after filtering, an icon is
        // mostly runs of zeros, which the fast setting packs nearly as well as
        // the thorough ones at a fraction of the time.
        struct Deflater {
            z_stream stream {};
            ~Deflater() { deflateEnd(&stream); } // harmless on a stream that never started
        } deflater;
        z_stream& stream = deflater.stream;
        if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        std::size_t used = 0;
        bool ok = true;
        uLong checksum = adler32(0, nullptr, 0);
        for (int y = band.firstRow; y < band.endRow && ok;) {
            int rows = std::min(rowsPerSlice, band.endRow - y);
            for (int r = 0; r < rows; ++r, ++y) {
                straightRow(row(y), m_width, current.data());
                filterRow(current.data(), previous.data(), rowBytes, vertical.data(),
                    slice.data() + std::size_t(r) * (rowBytes + 1));
                std::swap(previous, current);
            }
            std::size_t bytes = (rowBytes + 1) * static_cast<std::size_t>(rows);
            checksum = libdeflate_adler32(static_cast<std::uint32_t>(checksum), slice.data(), bytes);
            stream.next_in = slice.data();
            stream.avail_in = static_cast<uInt>(bytes);
            ok = pump(stream, out, used, Z_NO_FLUSH);
        }
        // A band that is followed by another ends on a byte boundary without
        // closing the stream, so that the next band's blocks continue it.
        ok = ok && pump(stream, out, used, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (!ok)
            return;
        band.deflated.assign(reinterpret_cast<const char*>(out.data()), used);
        band.checksum = checksum;
        band.encoded = true;
    } catch (...) {
        band.encoded = false;
    }
}

std::optional<std::string> PngEncoding::finish() const
{
    // The zlib header of a stream from the fastest setting with a 32 KiB window.
    std::string compressed = "\x78\x01";
    uLong checksum = adler32(0, nullptr, 0);
    for (const Band& band : m_bands) {
        if (!band.encoded)
            return std::nullopt;
        compressed += band.deflated;
        auto length = static_cast<z_off_t>((static_cast<std::size_t>(m_width) * 4 + 1) * (band.endRow - band.firstRow));
        checksum = adler32_combine(checksum, band.checksum, length);
    }
    appendBigEndian(compressed, static_cast<std::uint32_t>(checksum));

    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(m_width));
    appendBigEndian(header, static_cast<std::uint32_t>(m_image.height()));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    png.reserve(png.size() + 3 * 12 + header.size() + compressed.size());
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace oskel
