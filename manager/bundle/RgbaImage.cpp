#include "manager/bundle/RgbaImage.hpp"

#include "manager/bundle/PngEncoding.hpp"

#include <algorithm>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <vector>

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

    std::uint32_t readLittleEndian(std::string_view bytes, std::size_t offset, std::size_t width)
    {
        std::uint32_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
        return value;
    }

    // Headers that some loaders act on before they report a size, checked
    // here so that a few hostile bytes cannot claim gigabytes:
    // - the BMP loader grows its buffer to the header size and to the pixel
    //   offset a file declares (up to 4 GiB each); the largest real header
    //   (version 5) has 124 bytes, and the colour table and the pixels start
    //   within the file;
    // - the GIF loader allocates a canvas of the logical screen's size, and
    //   paints it, whatever size its frames have.
    bool headerPlausible(std::string_view bytes)
    {
        if (bytes.starts_with("BM") && bytes.size() >= 18) {
            std::uint64_t header = readLittleEndian(bytes, 14, 4);
            if (header > 124 || readLittleEndian(bytes, 10, 4) > bytes.size())
                return false;
            return header < 40 || bytes.size() < 50
                || 14 + header + 4 * std::uint64_t { readLittleEndian(bytes, 46, 4) } <= bytes.size();
        }
        if ((bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) && bytes.size() >= 10)
            return readLittleEndian(bytes, 6, 2) <= maximumImageSide
                && readLittleEndian(bytes, 8, 2) <= maximumImageSide;
        return true;
    }

} // namespace

std::optional<RgbaImage> decodeImage(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > maximumEncodedImageBytes || !headerPlausible(bytes))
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

std::optional<std::string> encodePng(const RgbaImage& image)
{
    // Written here rather than through the drawing library's PNG writer: icon
    // files hold seven frames per build, and a fast deflate setting over
    // well-filtered rows is several times quicker at nearly the same size.
    PngEncoding encoding(image, 1);
    encoding.encodeBand(0);
    return encoding.finish();
}

} // namespace oskel
