/*
 * Produces the pictures the instance editor stores and the icons it draws from. It finds an app's
 * icon, either the ICNS file an app bundle's Info.plist names or the theme icon a desktop entry
 * names, and picks the base icon according to the instance's icon theme. Dropped and pasted
 * pictures become PNG data whose longer side is at most maximumStoredPictureSide. Every file is
 * checked against a size cap before it is read, and imageFromFile decides between rounded and
 * as-is drawing by looking at the stored PNG's corners.
 */
#include "manager/icons/CustomIconImage.hpp"

#include "IcnsFile.hpp"
#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "common/Text.hpp"
#include "manager/icons/DesktopAppIcon.hpp"

#include <algorithm>
#include <cairo.h>
#include <fstream>

namespace oskel {

namespace {

    // Reads a picture file only when it is within the size accepted for
    // pictures, so that a huge file is never pulled into memory.
    std::optional<std::string> readPictureFile(const std::filesystem::path& path)
    {
        std::error_code error;
        auto size = std::filesystem::file_size(path, error);
        if (error || size > maximumEncodedImageBytes)
            return std::nullopt;
        return readWholeFile(path);
    }

    bool isAppBundle(const std::filesystem::path& url) { return toLowerAscii(url.extension().string()) == ".app"; }

} // namespace

std::optional<std::string> pngData(const RgbaImage& image)
{
    int width = image.width();
    int height = image.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Brings the longer side down to 768 and caps the factor at 1, so nothing is enlarged:
    // 1536x1000 gives 0.5 and 768x500, while 400x300 stays as it is.
    double scale = std::min(static_cast<double>(maximumStoredPictureSide) / std::max(width, height), 1.0);
    int targetWidth = static_cast<int>(width * scale);
    int targetHeight = static_cast<int>(height * scale);
    auto target = RgbaImage::create(targetWidth, targetHeight);
    if (!target)
        return std::nullopt;
    cairo_t* context = cairo_create(target->surface());
    // Scales by the already truncated target sides, so the source covers the whole target exactly.
    cairo_scale(context, static_cast<double>(targetWidth) / width, static_cast<double>(targetHeight) / height);
    cairo_set_source_surface(context, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BEST);
    // PAD repeats the edge pixels for samples taken past the border, so the best filter does not
    // fade the edges to transparent; SOURCE replaces the target's pixels instead of blending over
    // them.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_destroy(context);
    return encodePng(*target);
}

bool hasTransparentCorners(std::string_view data)
{
    auto image = decodeImage(data);
    if (!image || !image->hasAlpha())
        return false;
    // The last column and row; a 1x1 image checks the same pixel four times.
    int right = image->width() - 1;
    int bottom = image->height() - 1;
    // Only alpha 0 to 25 counts as transparent: 25 * 10 = 250 passes, 26 * 10 = 260 does not. A
    // corner that cannot be read makes the answer false.
    for (auto [x, y] : { std::pair { 0, 0 }, { right, 0 }, { 0, bottom }, { right, bottom } }) {
        auto pixel = image->pixel(x, y);
        // Below 0.1 of full opacity.
        if (!pixel || pixel->alpha * 10 >= 255)
            return false;
    }
    return true;
}

std::optional<RgbaImage> bundleIconImage(const std::filesystem::path& appURL)
{
    std::filesystem::path contents = appURL / "Contents";
    auto info = readPropertyListFile(contents / "Info.plist");
    if (!info || !info->dictionary())
        return std::nullopt;
    auto entry = info->dictionary()->find("CFBundleIconFile");
    if (entry == info->dictionary()->end() || !entry->second.string())
        return std::nullopt;
    std::filesystem::path name = *entry->second.string();
    // The extension is dropped and .icns is always added, so "AppIcon" and "AppIcon.icns" both
    // name Resources/AppIcon.icns.
    std::string stem = name.stem().string();
    // The name is a resource name, not a path: nothing outside Resources.
    if (stem.empty() || name.has_parent_path())
        return std::nullopt;
    auto bytes = readPictureFile(contents / "Resources" / (stem + ".icns"));
    if (!bytes)
        return std::nullopt;
    auto entries = parseIcns(*bytes);
    if (!entries)
        return std::nullopt;
    return decodeIcnsImage(*entries);
}

std::optional<RgbaImage> workspaceIcon(const std::filesystem::path& url)
{
    // An .app extension is matched in any letter case, .desktop only in lower case.
    if (isAppBundle(url))
        return bundleIconImage(url);
    if (url.extension() == ".desktop")
        return DesktopAppIcon::session().entryIcon(url);
    return std::nullopt;
}

std::optional<RgbaImage> baseIcon(const Instance& instance, bool iconAppearanceDark)
{
    if (instance.kind == InstanceKind::web || !instance.targetPath)
        return std::nullopt;
    std::filesystem::path target = *instance.targetPath;
    const auto& theme = instance.icon.theme;
    // No theme, or automatic, takes the desktop's usual icon; light prefers the bundle's own ICNS
    // and falls back to the desktop's icon.
    if (!theme || *theme == IconTheme::automatic)
        return workspaceIcon(target);
    if (*theme == IconTheme::light) {
        if (auto icon = bundleIconImage(target))
            return icon;
        return workspaceIcon(target);
    }
    // The dark theme first uses a dark picture captured earlier, if it decodes. Otherwise it takes
    // the desktop's icon while the system shows dark icons, and else the bundle's ICNS, then the
    // desktop's icon.
    if (instance.icon.darkBaseImage)
        if (auto dark = decodeImage(instance.icon.darkBaseImage->bytes()))
            return dark;
    if (iconAppearanceDark)
        return workspaceIcon(target);
    if (auto icon = bundleIconImage(target))
        return icon;
    return workspaceIcon(target);
}

std::optional<PictureData> imageFromFile(const std::filesystem::path& url)
{
    // An app's icon has its own shape, so it is always stored as is, with no corner check.
    if (isAppBundle(url)) {
        auto icon = workspaceIcon(url);
        if (!icon)
            return std::nullopt;
        auto png = pngData(*icon);
        if (!png)
            return std::nullopt;
        return PictureData { std::move(*png), IconImageStyle::asIs };
    }
    // Any other file must be within the size cap and decode as a picture, or it gives nothing.
    auto bytes = readPictureFile(url);
    if (!bytes)
        return std::nullopt;
    auto image = decodeImage(*bytes);
    if (!image)
        return std::nullopt;
    auto png = pngData(*image);
    if (!png)
        return std::nullopt;
    // Judged on the stored PNG, which keeps an alpha channel whenever the
    // original had one; a JPEG's corners are never transparent.
    bool shaped = image->hasAlpha() && hasTransparentCorners(*png);
    return PictureData { std::move(*png), shaped ? IconImageStyle::asIs : IconImageStyle::rounded };
}

std::optional<RgbaImage> pasteboardImage(platform::Pasteboard& pasteboard)
{
    auto data = pasteboard.imageData();
    if (!data)
        return std::nullopt;
    return decodeImage(*data);
}

std::optional<std::string> captureDarkIcon(const std::filesystem::path& appURL, bool iconAppearanceDark)
{
    // Only an icon captured in dark appearance is a dark variant, so nothing is captured
    // otherwise.
    if (!iconAppearanceDark)
        return std::nullopt;
    auto icon = workspaceIcon(appURL);
    if (!icon)
        return std::nullopt;
    return pngData(*icon);
}

} // namespace oskel
