/*
 * Wraps a Cairo ARGB32 image surface as a shared bitmap and converts between its premultiplied
 * native-endian words and straight RGBA. decodeImage premultiplies a decoded picture into a fresh
 * surface, pixel undoes that for one pixel, and encodePng hands the bitmap to PngEncoding as a
 * single band. Direct reads of the surface memory follow a flush, and writes are followed by a
 * mark-dirty call, as Cairo requires.
 */
#include "manager/icons/RgbaImage.hpp"

#include "manager/icons/PngEncoding.hpp"

#include <algorithm>
#include <cairo.h>
#include <vector>

namespace oskel {

// The surface is released with cairo_surface_destroy when the last copy of the image goes.
RgbaImage::RgbaImage(cairo_surface_t* surface)
    : m_surface(surface, cairo_surface_destroy)
{
}

std::optional<RgbaImage> RgbaImage::create(int width, int height)
{
    // Each side must lie between 1 and twice maximumImageSide; create(0, 10) yields nothing
    // without touching Cairo.
    if (width <= 0 || height <= 0 || width > maximumImageSide * 2 || height > maximumImageSide * 2)
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface rather than a null pointer, so the status is
    // checked and that surface is still destroyed.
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
    // Alpha zero gives all-zero colour; otherwise the sample is rounded and capped at 255, so a
    // stored 100 at alpha 128 reads back as 199.
    auto unpremultiply = [alpha](std::uint32_t sample) {
        return static_cast<std::uint8_t>(alpha ? std::min<std::uint32_t>(255, (sample * 255 + alpha / 2) / alpha) : 0);
    };
    return Rgba { unpremultiply((value >> 16) & 0xff), unpremultiply((value >> 8) & 0xff), unpremultiply(value & 0xff),
        alpha };
}

std::optional<RgbaImage> decodeImage(std::string_view bytes)
{
    auto picture = platform::decodePicture(bytes);
    if (!picture)
        return std::nullopt;
    int width = picture->width();
    int height = picture->height();
    int channels = picture->channels();
    bool hasAlpha = picture->hasAlpha();
    auto image = RgbaImage::create(width, height);
    if (!image)
        return std::nullopt;
    image->setHasAlpha(hasAlpha);
    cairo_surface_t* surface = image->surface();
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* source = picture->pixels();
    int sourceStride = picture->rowStride();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            std::uint32_t alpha = hasAlpha ? in[3] : 255;
            // Rounds to nearest: red 200 at alpha 128 is stored as 100, so a round trip through
            // pixel can lose a step of precision.
            auto premultiply = [alpha](std::uint32_t sample) { return (sample * alpha + 127) / 255; };
            out[x] = alpha << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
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
