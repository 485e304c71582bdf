#pragma once

#include "platform/PictureDecoding.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace oskel {

// One straight (not premultiplied) RGBA pixel, 8 bits per sample.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    bool operator==(const Rgba&) const = default;
};

// A bitmap in sRGB with premultiplied alpha, 8 bits per sample, backed by a
// Cairo image surface so that it can be drawn into and drawn from without any
// toolkit. Copies share the pixels: treat an image as immutable once it has
// been handed on.
class RgbaImage {
public:
    // Nothing when the bitmap cannot be allocated or a side is not positive.
    static std::optional<RgbaImage> create(int width, int height);

    int width() const;
    int height() const;
    // Whether the picture it came from had an alpha channel (an opaque JPEG
    // has none, even though every bitmap here has one).
    bool hasAlpha() const { return m_hasAlpha; }
    void setHasAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }

    // The pixel at (x, y), counted from the top-left corner; nothing outside.
    std::optional<Rgba> pixel(int x, int y) const;

    cairo_surface_t* surface() const { return m_surface.get(); }

private:
    explicit RgbaImage(cairo_surface_t* surface);

    std::shared_ptr<cairo_surface_t> m_surface;
    bool m_hasAlpha = true;
};

using platform::maximumEncodedImageBytes;
using platform::maximumImageSide;

// Decodes a picture within the limits above (see platform::decodePicture).
std::optional<RgbaImage> decodeImage(std::string_view bytes);

// PNG bytes of the bitmap (straight alpha, as PNG requires); nothing when
// encoding fails.
std::optional<std::string> encodePng(const RgbaImage& image);

} // namespace oskel
