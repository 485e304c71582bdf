/*
 * Tests how custom icon pictures are read and prepared. This covers decoding and scaling to at
 * most 768 pixels on the longer side, telling round pictures from square ones by their corners,
 * reading an app bundle's icon file, choosing the base icon by theme, and taking a picture from
 * the pasteboard. Fixtures are built on the fly: makeApp writes a bundle whose Info.plist names an
 * icon file holding one solid PNG frame, while opaqueJpeg and roundPng make pictures without and
 * with transparent corners. A fake pasteboard returns fixed data, and the hostile-header test
 * measures memory inside a child process.
 */
#include "IconTestSupport.hpp"
#include "common/PropertyList.hpp"
#include "manager/icons/CustomIconImage.hpp"
#include "manager/icons/IcnsFile.hpp"
#include "manager/icons/SymbolImages.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

using namespace oskel;
using oskel::test::colorNear;
using oskel::test::solidImage;
using oskel::test::solidPng;
using oskel::test::TemporaryDirectory;
using oskel::test::writeFile;

namespace {

// An app bundle whose icon file holds one PNG frame of the given colour.
std::filesystem::path makeApp(
    const TemporaryDirectory& folder, const std::string& name, Rgba color, const std::string& iconFile = "AppIcon.icns")
{
    // The icon file is always written as AppIcon.icns whatever iconFile says, so the tests vary
    // only how the name given in Info.plist is resolved.
    auto app = folder / (name + ".app");
    PlistDictionary info { { "CFBundleIconFile", iconFile }, { "CFBundleIconName", "AppIcon" } };
    writeFile(app / "Contents/Info.plist", serializePropertyList(PlistValue(info), PlistFormat::xml));
    writeFile(app / "Contents/Resources/AppIcon.icns", encodeIcns({ { "ic08", solidPng(256, 256, color) } }));
    return app;
}

// A picture with opaque corners and no alpha channel at all.
std::string opaqueJpeg(int width, int height)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// A round picture: transparent corners.
std::string roundPng(int side)
{
    auto image = RgbaImage::create(side, side);
    cairo_t* context = cairo_create(image->surface());
    // A full disc of radius side/2 − 1; 6.3 radians is just past 2π, so the arc closes. Only the
    // corners are left unpainted.
    cairo_arc(context, side / 2.0, side / 2.0, side / 2.0 - 1, 0, 6.3);
    cairo_set_source_rgb(context, 1, 0.5, 0);
    cairo_fill(context);
    cairo_destroy(context);
    return *encodePng(*image);
}

class FakePasteboard final : public platform::Pasteboard {
public:
    explicit FakePasteboard(std::optional<std::string> data)
        : m_data(std::move(data))
    {
    }
    std::optional<std::string> imageData() override { return m_data; }

private:
    std::optional<std::string> m_data;
};

} // namespace

TEST(CustomIconImage, png_data_reduces_to_768_pixels_on_the_longer_side_and_never_enlarges)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // Scaling keeps the aspect ratio. 2000×1000 becomes 768×384, and 300×1000 becomes 768 high and
    // 300 × 768 / 1000 = 230.4, so 230 wide. Pictures at or below 768 keep their size.
    for (auto [width, height, expectedWidth, expectedHeight] : { Case { 2000, 1000, 768, 384 },
             Case { 300, 1000, 230, 768 }, Case { 100, 50, 100, 50 }, Case { 768, 768, 768, 768 } }) {
        auto png = pngData(solidImage(width, height, { 10, 20, 30, 255 }));
        ASSERT_TRUE(png);
        auto decoded = decodeImage(*png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width(), expectedWidth);
        EXPECT_EQ(decoded->height(), expectedHeight);
        // The centre pixel must stay within 1 of the original colour, so scaling must not shift
        // colours.
        EXPECT_TRUE(colorNear(decoded->pixel(expectedWidth / 2, expectedHeight / 2), { 10, 20, 30, 255 }, 1));
    }
}

TEST(CustomIconImage, transparent_corners_need_an_alpha_channel_and_all_four_clear_corners)
{
    EXPECT_TRUE(hasTransparentCorners(roundPng(64)));
    EXPECT_FALSE(hasTransparentCorners(solidPng(64, 64, { 0, 0, 0, 255 })));
    EXPECT_FALSE(hasTransparentCorners(solidPng(64, 64, { 0, 0, 0, 26 }))); // just over 0.1
    // 25/255 ≈ 0.098 counts as clear and 26/255 ≈ 0.102 does not, so a corner is clear up to an
    // alpha of 0.1.
    EXPECT_TRUE(hasTransparentCorners(solidPng(64, 64, { 0, 0, 0, 25 })));
    EXPECT_FALSE(hasTransparentCorners(opaqueJpeg(32, 32)));
    EXPECT_FALSE(hasTransparentCorners("garbage"));

    // One opaque corner is enough to make it a square picture.
    auto image = RgbaImage::create(8, 8);
    cairo_t* context = cairo_create(image->surface());
    // Paints only the bottom-right pixel at (7,7), using cairo's default opaque black source.
    cairo_rectangle(context, 7, 7, 1, 1);
    cairo_fill(context);
    cairo_destroy(context);
    EXPECT_FALSE(hasTransparentCorners(*encodePng(*image)));
}

TEST(CustomIconImage, a_dropped_file_becomes_stored_picture_data_with_a_style_by_its_shape)
{
    TemporaryDirectory folder;
    writeFile(folder / "round.png", roundPng(1000));
    writeFile(folder / "photo.jpg", opaqueJpeg(40, 30));
    writeFile(folder / "notes.txt", "hello");
    auto app = makeApp(folder, "Mail", { 0, 128, 0, 255 });

    // The 1000-pixel round picture is stored scaled to 768 and kept as is, because its corners are
    // clear.
    auto round = imageFromFile(folder / "round.png");
    ASSERT_TRUE(round);
    EXPECT_EQ(round->style, IconImageStyle::asIs);
    EXPECT_EQ(decodeImage(round->data)->width(), 768);

    // The JPEG has no clear corners, so it is marked to be rounded; at 40 wide it is not enlarged.
    auto photo = imageFromFile(folder / "photo.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->style, IconImageStyle::rounded);
    EXPECT_EQ(decodeImage(photo->data)->width(), 40);

    // An app bundle is read through its icon file and kept as is.
    auto appIcon = imageFromFile(app);
    ASSERT_TRUE(appIcon);
    EXPECT_EQ(appIcon->style, IconImageStyle::asIs);
    EXPECT_TRUE(colorNear(decodeImage(appIcon->data)->pixel(10, 10), { 0, 128, 0, 255 }));

    EXPECT_FALSE(imageFromFile(folder / "notes.txt"));
    EXPECT_FALSE(imageFromFile(folder / "missing.png"));
}

TEST(CustomIconImage, oversized_or_damaged_pictures_count_as_absent)
{
    // 8192 is the largest side accepted; one pixel more gives nothing.
    EXPECT_FALSE(decodeImage(solidPng(8193, 1, { 1, 2, 3, 255 })));
    EXPECT_TRUE(decodeImage(solidPng(8192, 1, { 1, 2, 3, 255 })));
    std::string truncated = solidPng(64, 64, { 1, 2, 3, 255 });
    EXPECT_FALSE(decodeImage(truncated.substr(0, truncated.size() / 2)));
    EXPECT_FALSE(decodeImage(""));
    EXPECT_FALSE(decodeImage(std::string(100, '\0')));
}

TEST(CustomIconImage, headers_that_claim_huge_buffers_are_refused_before_anything_is_allocated)
{
    // A 1×1 BMP whose header size field says 0xA4000028 (40 is real), and a
    // 1×1 GIF on a 9000×9000 logical screen (1×1 is real).
    std::string bmp("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\xA4\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
                    "\x13\x0B\0\0\x13\x0B\0\0\0\0\0\0\0\0\0\0\0\0\xFF\0",
        58);
    std::string gif("GIF89a\x28\x23\x28\x23\x80\0\0\xFF\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
    // The loaders' buffers would be reserved, not all touched, so the peak of
    // the address space shows them; measured in a child so that nothing else
    // counts.
    auto peakKilobytes = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmPeak:"))
                return std::stoull(line.substr(7));
        return 0ull;
    };
    // Each real file differs from its hostile partner only in the inflated fields, so every pair
    // shows that the decoder refuses the claim and not the format.
    std::string realBmp = bmp;
    realBmp[17] = '\0';
    std::string realGif = gif;
    realGif.replace(6, 4, std::string("\x01\0\x01\0", 4));
    // The same BMP whose pixels are said to start at 0xFC000036, and one
    // with one bit per pixel, 0x18000001 rows and a colour table of 0xABAB0000
    // entries.
    std::string farPixels = realBmp;
    farPixels[13] = '\xFC';
    std::string hugePalette
        = std::string("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\x18\xFE\0\x01\0\0\0\0\0\x04\0\0\0"
                      "\x13\x0B\0\x20\x13\x0B\0\0\0\0\xAB\xAB",
              50)
        + std::string(30, '\xAB') + std::string("\0\0\0\x34\0\0\0\0\0\xFF\0", 11);
    for (const auto& [hostile, real] : { std::pair { bmp, realBmp }, std::pair { farPixels, realBmp },
             std::pair { hugePalette, realBmp }, std::pair { gif, realGif } }) {
        auto decodeAndMeasure = [&] {
            auto before = peakKilobytes();
            bool decoded = decodeImage(hostile).has_value();
            // Runs in the death test's child process: it exits with 0 only if decoding failed and
            // the peak grew by less than 128 << 10 kB, which is 128 MiB.
            std::exit(!decoded && peakKilobytes() - before < (128u << 10) ? 0 : 1);
        };
        // The message pattern is empty, so only the exit code is checked; the first three bytes
        // identify the format in the failure output.
        EXPECT_EXIT(decodeAndMeasure(), testing::ExitedWithCode(0), "") << hostile.substr(0, 3);
        auto decoded = decodeImage(real);
        ASSERT_TRUE(decoded) << real.substr(0, 3);
        EXPECT_EQ(decoded->width(), 1);
    }
}

TEST(CustomIconImage, an_app_icon_comes_from_its_icon_file)
{
    TemporaryDirectory folder;
    auto app = makeApp(folder, "Notes", { 200, 0, 0, 255 });
    // The icon comes from the file that Info.plist names, here its 256-pixel frame.
    auto icon = bundleIconImage(app);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 256);
    EXPECT_TRUE(colorNear(icon->pixel(100, 100), { 200, 0, 0, 255 }));

    // The extension of the icon file name is optional.
    EXPECT_TRUE(bundleIconImage(makeApp(folder, "Bare", { 0, 0, 0, 255 }, "AppIcon")));
    // A name that reaches outside Resources is not followed.
    EXPECT_FALSE(bundleIconImage(makeApp(folder, "Escape", { 0, 0, 0, 255 }, "../Resources/AppIcon")));
    EXPECT_FALSE(bundleIconImage(folder / "Missing.app"));
}

TEST(CustomIconImage, the_base_icon_follows_the_instance_theme)
{
    TemporaryDirectory folder;
    auto app = makeApp(folder, "Chat", { 200, 0, 0, 255 });
    Instance instance;
    instance.targetPath = app.string();

    // Under the default theme, the base icon is the target app's own icon.
    EXPECT_TRUE(colorNear(baseIcon(instance, false)->pixel(1, 1), { 200, 0, 0, 255 }));

    instance.icon.theme = IconTheme::dark;
    instance.icon.darkBaseImage = solidPng(16, 16, { 20, 20, 20, 255 });
    EXPECT_TRUE(colorNear(baseIcon(instance, false)->pixel(1, 1), { 20, 20, 20, 255 }));
    // With a damaged dark picture, the target app's icon is used again.
    instance.icon.darkBaseImage = std::string("damaged");
    EXPECT_TRUE(colorNear(baseIcon(instance, true)->pixel(1, 1), { 200, 0, 0, 255 }));

    Instance web = instance;
    web.kind = InstanceKind::web;
    // Web instances and instances without a target have no base icon.
    EXPECT_FALSE(baseIcon(web, false));
    Instance untargeted;
    EXPECT_FALSE(baseIcon(untargeted, false));
}

TEST(CustomIconImage, the_dark_icon_is_captured_only_in_dark_appearance)
{
    TemporaryDirectory folder;
    auto app = makeApp(folder, "Chat", { 30, 30, 30, 255 });
    // Nothing is captured when the second argument is false; otherwise the result is image data
    // that decodes at the icon's 256 pixels.
    EXPECT_FALSE(captureDarkIcon(app, false));
    auto dark = captureDarkIcon(app, true);
    ASSERT_TRUE(dark);
    EXPECT_EQ(decodeImage(*dark)->width(), 256);
}

TEST(CustomIconImage, the_pasteboard_gives_its_picture_or_nothing)
{
    FakePasteboard picture(solidPng(10, 10, { 1, 2, 3, 255 }));
    FakePasteboard text(std::string("plain text"));
    FakePasteboard empty(std::nullopt);
    // Only data that decodes as an image is taken; plain text or no data gives nothing.
    EXPECT_TRUE(pasteboardImage(picture));
    EXPECT_FALSE(pasteboardImage(text));
    EXPECT_FALSE(pasteboardImage(empty));
    EXPECT_FALSE(pasteboardImage()); // no window layer has installed the clipboard yet
}

TEST(SymbolImages, every_symbol_in_the_table_has_installed_artwork)
{
    // Every table entry must resolve to an installed file, while an unknown or empty symbol name
    // gives nothing.
    for (const auto& mapping : symbolTable())
        EXPECT_TRUE(symbolImagePath(mapping.symbolName)) << mapping.symbolName << " → " << mapping.iconName;
    EXPECT_FALSE(symbolImagePath("no.such.symbol"));
    EXPECT_FALSE(symbolImagePath(""));
}

TEST(IconAppearance, a_dark_gtk_theme_means_dark_icons_and_the_desktop_default_means_light)
{
    // The in-memory settings backend keeps the user's real desktop settings out of the test, so
    // the colour scheme starts from its defaults.
    oskel::test::ScopedEnvironment backend("GSETTINGS_BACKEND", "memory");
    {
        oskel::test::ScopedEnvironment theme("GTK_THEME", "Adwaita:dark");
        // A theme name with the :dark variant counts as a dark appearance.
        EXPECT_TRUE(platform::isIconAppearanceDark());
    }
    oskel::test::ScopedEnvironment theme("GTK_THEME", "Adwaita");
    EXPECT_FALSE(platform::isIconAppearanceDark()); // the colour scheme's default is not dark
}
