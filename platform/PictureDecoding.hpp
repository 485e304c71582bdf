#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::platform {

// Limits for pictures from outside (dropped files, pasteboard, website icons,
// app icon files): anything larger is treated as no picture at all, so that a
// hostile file cannot exhaust memory.
inline constexpr std::size_t maximumEncodedImageBytes = 64u << 20;
inline constexpr int maximumImageSide = 8192;

// A decoded picture: rows of 8-bit RGB or RGBA samples (straight alpha),
// `rowStride` bytes apart. Copies share the pixels, which never change.
class Picture {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasAlpha() const { return m_hasAlpha; }
    int channels() const { return m_hasAlpha ? 4 : 3; }
    int rowStride() const { return m_rowStride; }
    const std::uint8_t* pixels() const { return m_pixels; }

    // PNG bytes (RGBA) of the picture drawn scaled into width × height;
    // nothing when a side is not positive or the encoding fails.
    std::optional<std::string> scaledPng(int width, int height) const;

private:
    friend std::optional<Picture> decodePicture(std::string_view bytes);
    std::shared_ptr<void> m_owner;
    const std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_rowStride = 0;
    bool m_hasAlpha = false;
};

// Decodes PNG, JPEG, GIF, BMP, TIFF, SVG, ICO (PNG entries included) and the
// other formats the system's image loaders know. Of an icon file with several
// sizes, the widest is decoded. Nothing when the bytes are not a picture, are
// damaged, or exceed the limits above; a header that claims a huge picture is
// refused before its pixels are allocated.
std::optional<Picture> decodePicture(std::string_view bytes);

} // namespace oskel::platform
