#include "manager/bundle/RgbaImage.hpp"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <vector>
#include <zlib.h>

namespace oskel {

RgbaImage::RgbaImage(cairo_surface_t* surface)
    : m_surface(surface, cairo_surface_destroy)
{
}

std::optional<RgbaImage> RgbaImage::create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > maximumImageSide * 2 || height > maximumImageSide * 2)
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return RgbaImage(surface);
}

int RgbaImage::width() const { return cairo_image_surface_get_width(m_surface.get()); }

int RgbaImage::height() const { return cairo_image_surface_get_height(m_surface.get()); }

std::optional<Rgba> RgbaImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return std::nullopt;
    cairo_surface_flush(m_surface.get());
    const unsigned char* row
        = cairo_image_surface_get_data(m_surface.get()) + y * cairo_image_surface_get_stride(m_surface.get());
    std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    std::uint8_t alpha = value >> 24;
    auto unpremultiply = [alpha](std::uint32_t sample) {
        return static_cast<std::uint8_t>(alpha ? std::min<std::uint32_t>(255, (sample * 255 + alpha / 2) / alpha) : 0);
    };
    return Rgba { unpremultiply((value >> 16) & 0xff), unpremultiply((value >> 8) & 0xff), unpremultiply(value & 0xff),
        alpha };
}

namespace {

    struct LoaderState {
        bool tooLarge = false;
        bool updated = false;
        int rowsCovered = 0;
    };

    void checkSize(GdkPixbufLoader*, int width, int height, gpointer data)
    {
        if (width <= 0 || height <= 0 || width > maximumImageSide || height > maximumImageSide)
            static_cast<LoaderState*>(data)->tooLarge = true;
    }

    void noteUpdate(GdkPixbufLoader*, int, int y, int, int height, gpointer data)
    {
        auto* state = static_cast<LoaderState*>(data);
        state->updated = true;
        state->rowsCovered = std::max(state->rowsCovered, y + height);
    }

    std::optional<RgbaImage> imageFromPixbuf(GdkPixbuf* pixbuf)
    {
        int width = gdk_pixbuf_get_width(pixbuf);
        int height = gdk_pixbuf_get_height(pixbuf);
        int channels = gdk_pixbuf_get_n_channels(pixbuf);
        bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
        if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8
            || channels != (hasAlpha ? 4 : 3))
            return std::nullopt;
        auto image = RgbaImage::create(width, height);
        if (!image)
            return std::nullopt;
        image->setHasAlpha(hasAlpha);
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        unsigned char* target = cairo_image_surface_get_data(surface);
        int targetStride = cairo_image_surface_get_stride(surface);
        const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
        int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < height; ++y) {
            const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
            auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * targetStride);
            for (int x = 0; x < width; ++x, in += channels) {
                std::uint32_t alpha = hasAlpha ? in[3] : 255;
                auto premultiply = [alpha](std::uint32_t sample) { return (sample * alpha + 127) / 255; };
                out[x] = alpha << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
            }
        }
        cairo_surface_mark_dirty(surface);
        return image;
    }

} // namespace

std::optional<RgbaImage> decodeImage(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > maximumEncodedImageBytes)
        return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    LoaderState state;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(checkSize), &state);
    g_signal_connect(loader, "area-updated", G_CALLBACK(noteUpdate), &state);
    // The bytes go in slices so that an oversized picture is noticed from its
    // header, before the loader allocates its pixels.
    constexpr std::size_t sliceBytes = 64 * 1024;
    bool failed = false;
    for (std::size_t offset = 0; offset < bytes.size() && !failed && !state.tooLarge; offset += sliceBytes) {
        std::size_t length = std::min(sliceBytes, bytes.size() - offset);
        failed
            = !gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + offset), length, nullptr);
    }
    failed = !gdk_pixbuf_loader_close(loader, nullptr) || failed;
    std::optional<RgbaImage> image;
    if (!failed && !state.tooLarge)
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            // Some loaders accept a stream that ends early and leave the
            // missing rows blank; a picture that was not filled to its last
            // row is damaged, not a picture.
            if (state.updated && state.rowsCovered >= gdk_pixbuf_get_height(pixbuf))
                image = imageFromPixbuf(pixbuf);
    g_object_unref(loader);
    return image;
}

namespace {

    void appendChunk(std::string& out, std::string_view type, std::string_view data)
    {
        auto appendBigEndian = [&out](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(static_cast<char>((value >> shift) & 0xff));
        };
        appendBigEndian(static_cast<std::uint32_t>(data.size()));
        std::size_t start = out.size();
        out += type;
        out += data;
        appendBigEndian(static_cast<std::uint32_t>(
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
        for (int x = 0; x < width; ++x) {
            std::uint32_t value = row[x];
            out[4 * x] = static_cast<std::uint8_t>(value >> 16);
            out[4 * x + 1] = static_cast<std::uint8_t>(value >> 8);
            out[4 * x + 2] = static_cast<std::uint8_t>(value);
            out[4 * x + 3] = static_cast<std::uint8_t>(value >> 24);
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t alpha = row[x] >> 24;
            if (alpha - 1 < 254) {
                for (int channel = 0; channel < 3; ++channel)
                    out[4 * x + channel] = unpremultiply(out[4 * x + channel], alpha);
            }
        }
    }

    unsigned filterCost(const std::uint8_t* bytes, std::size_t count)
    {
        unsigned cost = 0;
        for (std::size_t i = 0; i < count; ++i)
            cost += static_cast<unsigned>(std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i]))));
        return cost;
    }

    // The straight RGBA rows, each behind the filter byte that makes it
    // smallest by the usual estimate (sum of absolute differences): "sub"
    // suits vertical gradients and flat rows, "up" horizontal ones. The
    // buffers are kept per thread: an icon file's frames reuse them.
    const std::vector<std::uint8_t>& filteredRows(const RgbaImage& image)
    {
        int width = image.width();
        int height = image.height();
        std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        thread_local std::vector<std::uint8_t> out;
        thread_local std::vector<std::uint8_t> previous;
        thread_local std::vector<std::uint8_t> current;
        thread_local std::vector<std::uint8_t> up;
        out.resize((rowBytes + 1) * static_cast<std::size_t>(height));
        previous.assign(rowBytes, 0);
        current.resize(rowBytes);
        up.resize(rowBytes);
        cairo_surface_t* surface = image.surface();
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            straightRow(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride), width,
                current.data());
            std::uint8_t* filtered = out.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
            std::uint8_t* sub = filtered + 1;
            const std::uint8_t* now = current.data();
            const std::uint8_t* before = previous.data();
            for (std::size_t i = 0; i < 4; ++i)
                sub[i] = now[i];
            for (std::size_t i = 4; i < rowBytes; ++i)
                sub[i] = static_cast<std::uint8_t>(now[i] - now[i - 4]);
            std::uint8_t* vertical = up.data();
            for (std::size_t i = 0; i < rowBytes; ++i)
                vertical[i] = static_cast<std::uint8_t>(now[i] - before[i]);
            filtered[0] = 1;
            unsigned subCost = filterCost(sub, rowBytes);
            if (subCost > 0 && filterCost(vertical, rowBytes) < subCost) {
                filtered[0] = 2;
                std::copy(vertical, vertical + rowBytes, sub);
            }
            std::swap(previous, current);
        }
        return out;
    }

    // Deflate at its fastest setting: after filtering, an icon is mostly runs
    // of zeros, which the fast setting packs nearly as well as the thorough
    // ones at a fraction of the time.
    std::optional<std::string> compressedRows(const RgbaImage& image)
    {
        const std::vector<std::uint8_t>& rows = filteredRows(image);
        z_stream stream {};
        if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return std::nullopt;
        thread_local std::vector<std::uint8_t> buffer;
        buffer.resize(deflateBound(&stream, static_cast<uLong>(rows.size())));
        stream.next_in = const_cast<Bytef*>(rows.data());
        stream.avail_in = static_cast<uInt>(rows.size());
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        int status = deflate(&stream, Z_FINISH);
        std::size_t size = stream.total_out;
        deflateEnd(&stream);
        if (status != Z_STREAM_END)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(buffer.data()), size);
    }

} // namespace

std::optional<std::string> encodePng(const RgbaImage& image)
{
    // Written here rather than through the drawing library's PNG writer: icon
    // files hold seven frames per build, and a fast deflate setting over
    // well-filtered rows is several times quicker at nearly the same size.
    auto compressed = compressedRows(image);
    if (!compressed)
        return std::nullopt;

    std::string header;
    for (std::uint32_t value :
        { static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()) })
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((value >> shift) & 0xff));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", *compressed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace oskel
