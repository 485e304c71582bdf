#pragma once

#include "manager/catalogue/Instance.hpp"
#include "manager/icons/RgbaImage.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

struct IcnsEntry;

// An sRGB colour, components from 0 to 1.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const RgbColor&) const = default;
};

// The badge colour for a `BadgeColor` raw value in light or dark mode; a name
// that is not one of the twelve means blue.
RgbColor badgeColor(std::string_view colorName, bool dark);

// Composes an instance's icon: a base layer (the original app's icon, a
// picture the user chose, or a letter tile) and an optional round badge.
class IconRenderer {
public:
    // The frames of an icon file, in the order they are written.
    static constexpr std::array<int, 7> iconFileSizes { 16, 32, 64, 128, 256, 512, 1024 };

    // `iconAppearanceDark` answers whether icons follow the dark appearance
    // when the icon's theme leaves the choice to the system.
    explicit IconRenderer(std::function<bool()> iconAppearanceDark = {});

    // One square bitmap of `size` pixels. `base` is the original app's icon,
    // `name` the instance name (for the letter tile). Nothing when the bitmap
    // cannot be created.
    std::optional<RgbaImage> render(
        int size, const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const;

    // The same bitmap as PNG bytes (a web instance's "icon.png" is 512 pixels).
    std::optional<std::string> renderPng(
        int size, const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const;

    // Writes the ICNS file with the seven frames as PNG payloads, replacing
    // the file atomically. A size whose bitmap cannot be created is left out.
    // Returns the 512-pixel frame's PNG as written (the menu icon and a web
    // instance's "icon.png"), so nobody reads the file back for it; nothing
    // when that frame was left out. Raises FileError when the file cannot be
    // created or completed.
    std::optional<std::string> writeIcon(const std::optional<RgbaImage>& base, const IconSpec& spec,
        std::string_view name, const std::filesystem::path& url) const;

    // The ICNS bytes that writeIcon stores.
    std::string iconFileData(const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const;

private:
    struct Pictures;
    std::vector<IcnsEntry> iconFrames(
        const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const;
    Pictures decodePictures(const IconSpec& spec) const;
    std::optional<RgbaImage> renderFrame(int size, const std::optional<RgbaImage>& base, const IconSpec& spec,
        std::string_view name, const Pictures& pictures) const;
    bool isDark(const IconSpec& spec) const;

    std::function<bool()> m_iconAppearanceDark;
};

} // namespace oskel
