#pragma once

#include "manager/catalogue/Instance.hpp"
#include "manager/icons/RgbaImage.hpp"
#include "platform/Appearance.hpp"
#include "platform/Pasteboard.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// Picture data as the instance editor stores it, and how to draw it.
struct PictureData {
    std::string data; // PNG
    IconImageStyle style = IconImageStyle::rounded;

    bool operator==(const PictureData&) const = default;
};

// The largest stored picture side: pictures kept in the library are reduced
// to this, never enlarged.
inline constexpr int maximumStoredPictureSide = 768;

// PNG bytes of the picture, reduced so that its longer side is at most 768
// pixels. Nothing when it cannot be drawn or encoded.
std::optional<std::string> pngData(const RgbaImage& image);

// Whether the picture has an alpha channel and all four corner pixels are
// (almost) transparent: a shaped icon rather than a photo.
bool hasTransparentCorners(std::string_view data);

// The icon of an app bundle given by its Info.plist ("CFBundleIconFile", an
// ICNS file in Contents/Resources). An asset catalogue ("CFBundleIconName")
// cannot be read here, so such apps are served by their icon file too.
std::optional<RgbaImage> bundleIconImage(const std::filesystem::path& appURL);

// The icon the desktop shows for a file: for an app bundle its own icon, for
// a desktop entry the icon its theme has for it.
std::optional<RgbaImage> workspaceIcon(const std::filesystem::path& url);

// The original app's icon as the instance's theme wants it; nothing for web
// instances and for app instances without a target.
std::optional<RgbaImage> baseIcon(const Instance& instance, bool iconAppearanceDark = platform::isIconAppearanceDark());

// A dropped file as stored picture data: an app gives its icon, drawn as is;
// a picture is drawn as is when its corners are transparent, else rounded.
// Nothing when the file is not a picture.
std::optional<PictureData> imageFromFile(const std::filesystem::path& url);

// The first picture on the pasteboard.
std::optional<RgbaImage> pasteboardImage(platform::Pasteboard& pasteboard = platform::generalPasteboard());

// The app's icon as PNG while the system shows dark icons (the editor keeps
// it as the dark variant); otherwise nothing.
std::optional<std::string> captureDarkIcon(
    const std::filesystem::path& appURL, bool iconAppearanceDark = platform::isIconAppearanceDark());

} // namespace oskel
