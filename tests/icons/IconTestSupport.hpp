/*
 * Test helpers shared by the icon tests. solidImage and solidPng paint one-colour pictures with
 * cairo. colorNear compares a possibly missing pixel within a tolerance and prints both colours on
 * failure, and samePixels compares two bitmaps exactly, row by row. They work on RgbaImage's cairo
 * surface and on Rgba samples from 0 to 255.
 */
#pragma once

#include "manager/icons/RgbaImage.hpp"

#include <cairo.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace oskel::test {

// A picture of one colour; `alpha` below 255 gives a translucent one.
inline RgbaImage solidImage(int width, int height, Rgba color)
{
    auto image = RgbaImage::create(width, height);
    cairo_t* context = cairo_create(image->surface());
    // SOURCE replaces pixels instead of blending onto the empty surface, so the given alpha is
    // stored as is. Samples are scaled from 0–255 to cairo's 0–1.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
    cairo_paint(context);
    cairo_destroy(context);
    return *image;
}

inline std::string solidPng(int width, int height, Rgba color) { return *encodePng(solidImage(width, height, color)); }

// Whether two colours agree within `tolerance` in every sample.
inline ::testing::AssertionResult colorNear(std::optional<Rgba> actual, Rgba expected, int tolerance = 6)
{
    // An empty optional from pixel() fails with its own message instead of being dereferenced.
    if (!actual)
        return ::testing::AssertionFailure() << "no pixel there";
    // With the default tolerance of 6, (250, 0, 0) matches (255, 0, 0) but (248, 0, 0) does not.
    auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual->red, expected.red) && close(actual->green, expected.green) && close(actual->blue, expected.blue)
        && close(actual->alpha, expected.alpha))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(actual->red) << ", " << int(actual->green) << ", "
                                         << int(actual->blue) << ", " << int(actual->alpha) << "), expected ("
                                         << int(expected.red) << ", " << int(expected.green) << ", "
                                         << int(expected.blue) << ", " << int(expected.alpha) << ")";
}

// Whether two bitmaps hold exactly the same premultiplied samples; names the
// first row that differs.
inline ::testing::AssertionResult samePixels(const RgbaImage& actual, const RgbaImage& expected)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "sizes differ";
    // Flushing makes pending cairo drawing visible in the raw data before it is read.
    cairo_surface_flush(actual.surface());
    cairo_surface_flush(expected.surface());
    auto row = [](const RgbaImage& image, int y) {
        // Rows are addressed by stride, which may exceed width × 4. Only the first width × 4 bytes
        // of each row are compared, so padding never causes a mismatch.
        return cairo_image_surface_get_data(image.surface()) + y * cairo_image_surface_get_stride(image.surface());
    };
    for (int y = 0; y < actual.height(); ++y)
        if (std::memcmp(row(actual, y), row(expected, y), static_cast<std::size_t>(actual.width()) * 4) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

} // namespace oskel::test
