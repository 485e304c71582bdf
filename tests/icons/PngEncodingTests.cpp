#include "IconTestSupport.hpp"
#include "manager/icons/PngEncoding.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace oskel;
using oskel::test::samePixels;

namespace {

// Rows that favour either filter: a translucent horizontal gradient at the
// top, a vertical one below, and a circle with soft edges across both.
RgbaImage mixedPicture(int width, int height)
{
    auto image = RgbaImage::create(width, height);
    cairo_t* context = cairo_create(image->surface());
    cairo_pattern_t* across = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgba(across, 0, 1, 0, 0, 0.2);
    cairo_pattern_add_color_stop_rgba(across, 1, 0, 0, 1, 0.9);
    cairo_set_source(context, across);
    cairo_rectangle(context, 0, 0, width, height / 2.0);
    cairo_fill(context);
    cairo_pattern_destroy(across);
    cairo_pattern_t* down = cairo_pattern_create_linear(0, height / 2.0, 0, height);
    cairo_pattern_add_color_stop_rgb(down, 0, 0, 0.8, 0.3);
    cairo_pattern_add_color_stop_rgb(down, 1, 0.9, 0.9, 0.1);
    cairo_set_source(context, down);
    cairo_rectangle(context, 0, height / 2.0, width, height / 2.0);
    cairo_fill(context);
    cairo_pattern_destroy(down);
    cairo_arc(context, width / 2.0, height / 2.0, height / 3.0, 0, 6.3);
    cairo_set_source_rgba(context, 1, 1, 1, 0.5);
    cairo_fill(context);
    cairo_destroy(context);
    return *image;
}

// The zlib stream of the IDAT chunk (the encoder writes exactly one).
std::string idatOf(const std::string& png)
{
    std::size_t at = png.find("IDAT");
    if (at == std::string::npos || at < 4)
        return {};
    std::size_t length = 0;
    for (std::size_t i = at - 4; i < at; ++i)
        length = length << 8 | static_cast<unsigned char>(png[i]);
    return png.substr(at + 4, length);
}

} // namespace

TEST(PngEncoding, bands_encoded_apart_and_out_of_order_form_one_valid_stream_of_the_same_pixels)
{
    constexpr int width = 37;
    constexpr int height = 23;
    RgbaImage picture = mixedPicture(width, height);
    // More bands than rows are clamped to one row each.
    for (int bands : { 1, 2, 3, height, 100 }) {
        SCOPED_TRACE(bands);
        PngEncoding encoding(picture, bands);
        EXPECT_EQ(encoding.bandCount(), std::min(bands, height));
        for (int band = encoding.bandCount(); band-- > 0;)
            encoding.encodeBand(band);
        auto png = encoding.finish();
        ASSERT_TRUE(png);

        // zlib checks the stream's end and its Adler-32, which image decoders
        // may let pass.
        std::string stream = idatOf(*png);
        std::string rows((width * 4 + 1) * height + 1, '\0');
        uLongf size = rows.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                      reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
            Z_OK);
        EXPECT_EQ(size, rows.size() - 1);

        auto decoded = decodeImage(*png);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(samePixels(*decoded, picture));
    }
}

TEST(PngEncoding, a_band_left_unencoded_gives_no_png)
{
    PngEncoding encoding(mixedPicture(8, 8), 2);
    encoding.encodeBand(0);
    EXPECT_FALSE(encoding.finish());
}
