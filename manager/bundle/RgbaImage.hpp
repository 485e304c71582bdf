#pragma once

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

// Limits for pictures from outside (dropped files, pasteboard, website icons,
// app icon files): anything larger is treated as no picture at all, so that a
// hostile file cannot exhaust memory.
inline constexpr std::size_t maximumEncodedImageBytes = 64u << 20;
inline constexpr int maximumImageSide = 8192;

// Decodes PNG, JPEG, GIF, BMP, TIFF, SVG, ICO and the other formats the
// system's image loaders know. Nothing when the bytes are not a picture, are
// damaged, or exceed the limits above.
std::optional<RgbaImage> decodeImage(std::string_view bytes);

// PNG bytes of the bitmap (straight alpha, as PNG requires); nothing when
// encoding fails.
std::optional<std::string> encodePng(const RgbaImage& image);

} // namespace oskel
