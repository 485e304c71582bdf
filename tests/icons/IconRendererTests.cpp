/*
 * Tests IconRenderer::render on a 256-pixel canvas by sampling single pixels and by counting
 * pixels inside circles placed from the layout fractions. The tests cover the letter tile with its
 * gradient or dark fill, the shadow under picture tiles, and the badge circle in each colour and
 * theme. They also cover text, emoji and symbol badges, custom and base pictures, and the
 * appearance callback given to the renderer. Renders are compared either by tolerant colour checks
 * or by equal PNG bytes from pngOf, which needs rendering to give identical output for identical
 * input.
 */
#include "IconTestSupport.hpp"
#include "manager/icons/IconRenderer.hpp"

#include <cmath>
#include <gtest/gtest.h>

using namespace oskel;
using oskel::test::colorNear;
using oskel::test::solidImage;
using oskel::test::solidPng;

namespace {

// Every position below is in pixels of this size; changing it moves each derived centre.
constexpr int S = 256;
// The tile spans [25, 231) at this size; the badge circle's centre sits 0.06 S
// plus its radius in from the bottom-right corner.
constexpr double dotCenter = S - 0.06 * S - 0.15 * S;
// The dot's radius is 0.15 S, giving 256 − 15.36 − 38.4 = 202.24. Other badges use 0.21 S, giving
// 256 − 15.36 − 53.76 = 186.88. Each centre is used for x and y alike.
constexpr double badgeCenter = S - 0.06 * S - 0.21 * S;

// Its callback reports a light system appearance, so automatic or missing themes render light.
// Every render call that passes no renderer of its own shares it.
const IconRenderer lightRenderer([] { return false; });

// Sets only badge, value and colour; theme and pictures keep their defaults.
IconSpec spec(IconBadge badge, std::string value = {}, std::string color = "blue")
{
    IconSpec result;
    result.badge = badge;
    result.badgeValue = std::move(value);
    result.colorName = std::move(color);
    return result;
}

// Renders at size S with the name "slack", whose upper-cased initial is drawn on the letter tile.
// A null result is recorded as a test failure.
RgbaImage render(const IconSpec& iconSpec, const std::optional<RgbaImage>& base = std::nullopt,
    const IconRenderer& renderer = lightRenderer)
{
    auto image = renderer.render(S, base, iconSpec, "slack");
    EXPECT_TRUE(image);
    return *image;
}

Rgba toRgba(RgbColor color)
{
    // Scales a 0 to 1 sample to 0 to 255 with rounding, so 0.5 gives 128 rather than 127. Alpha is
    // always opaque.
    auto sample = [](double value) { return static_cast<std::uint8_t>(std::lround(value * 255)); };
    return { sample(color.red), sample(color.green), sample(color.blue), 255 };
}

std::string pngOf(const RgbaImage& image) { return *encodePng(image); }

// Pixels within `radius` of the centre that satisfy `test`.
template <typename Test> int countInCircle(const RgbaImage& image, double center, double radius, Test test)
{
    int count = 0;
    // Scans the circle's bounding square, truncated to whole pixels, and tests each pixel's centre
    // (x + 0.5, y + 0.5) against the radius. The same centre value serves for x and y, so each
    // circle sits on the diagonal.
    for (int y = static_cast<int>(center - radius); y <= static_cast<int>(center + radius); ++y)
        for (int x = static_cast<int>(center - radius); x <= static_cast<int>(center + radius); ++x)
            if (std::hypot(x + 0.5 - center, y + 0.5 - center) <= radius && test(*image.pixel(x, y)))
                ++count;
    return count;
}

// All three channels above 240 count as white, which allows for antialiasing and slight tints.
bool isWhite(Rgba pixel) { return pixel.red > 240 && pixel.green > 240 && pixel.blue > 240; }

// A weighted brightness with weights 3, 6 and 1, ranging from 0 to 2550; only differences between
// pixels matter.
int luminance(Rgba pixel) { return pixel.red * 3 + pixel.green * 6 + pixel.blue; }

} // namespace

TEST(IconRenderer, the_badge_circle_shows_its_colour_at_its_centre_in_the_bottom_right_corner)
{
    struct Case {
        const char* colorName;
        bool dark;
        Rgba expected;
    };
    // Unknown names and names in another case fall back to the light blue { 0, 122, 255 }, and an
    // empty name in dark mode gives dark blue, so the colour lookup is case-sensitive.
    const Case cases[] = {
        { "red", false, toRgba(badgeColor("red", false)) },
        { "green", true, toRgba(badgeColor("green", true)) },
        { "gray", false, toRgba(badgeColor("gray", false)) },
        { "chartreuse", false, { 0, 122, 255, 255 } },
        { "Blue", false, { 0, 122, 255, 255 } },
        { "", true, toRgba(badgeColor("blue", true)) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.colorName);
        IconSpec iconSpec = spec(IconBadge::dot, {}, testCase.colorName);
        iconSpec.theme = testCase.dark ? IconTheme::dark : IconTheme::light;
        RgbaImage image = render(iconSpec);
        // The tolerance of 2 allows for rounding of the fill.
        EXPECT_TRUE(colorNear(image.pixel(int(dotCenter), int(dotCenter)), testCase.expected, 2));
        // Just right of the circle (its radius is 0.15 S) lies the bare canvas.
        EXPECT_LT(image.pixel(int(dotCenter + 0.15 * S + 4), int(dotCenter))->alpha, 128);
    }
}

TEST(IconRenderer, the_twelve_colours_are_distinct_and_brighter_in_dark_mode)
{
    std::vector<RgbColor> seen;
    // Only the light colours are checked for being distinct. Each dark variant must have at least
    // the channel sum of its light one.
    for (auto color : allCases<BadgeColor>) {
        RgbColor light = badgeColor(rawValue(color), false);
        RgbColor dark = badgeColor(rawValue(color), true);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), light), 0) << rawValue(color);
        seen.push_back(light);
        EXPECT_GE(dark.red + dark.green + dark.blue, light.red + light.green + light.blue) << rawValue(color);
    }
}

TEST(IconRenderer, the_letter_tile_is_lighter_at_the_top_and_leaves_the_canvas_corners_transparent)
{
    RgbaImage image = render(spec(IconBadge::none));
    // The corners and the points (12, 128) and (128, 8) all lie outside the tile span [25, 231),
    // so nothing is drawn there.
    for (auto [x, y] : { std::pair { 0, 0 }, { S - 1, 0 }, { 0, S - 1 }, { S - 1, S - 1 }, { 12, 128 }, { 128, 8 } })
        EXPECT_EQ(image.pixel(x, y)->alpha, 0) << x << "," << y;
    // Just inside the tile's rounded corner the canvas is still transparent.
    EXPECT_LT(image.pixel(27, 27)->alpha, 128);

    // Rows 40 and 215 lie near the top and bottom of the tile, away from the centred initial, so
    // they sample the gradient alone.
    Rgba top = *image.pixel(40, 40);
    Rgba bottom = *image.pixel(40, 215);
    EXPECT_EQ(top.alpha, 255);
    EXPECT_EQ(bottom.alpha, 255);
    // A gap of 100 on the 0 to 2550 scale demands a clear gradient, not rounding noise.
    EXPECT_GT(luminance(top), luminance(bottom) + 100);
    // The spec's colour defaults to blue, so the top of the tile is bluish.
    EXPECT_GT(top.blue, top.red);
    // The upper-cased initial is white, in the middle of the tile.
    EXPECT_GT(countInCircle(image, 128, 40, isWhite), 200);
}

TEST(IconRenderer, a_picture_tile_casts_a_soft_shadow_below_it_but_the_letter_tile_does_not)
{
    // Row 233 is two pixels below the tile's bottom edge, and the letter tile leaves it fully
    // transparent.
    EXPECT_EQ(render(spec(IconBadge::none)).pixel(128, 233)->alpha, 0);

    IconSpec withBase = spec(IconBadge::none);
    // A base image makes this a picture tile, which gets the shadow.
    withBase.baseImage = solidPng(10, 10, { 255, 0, 0, 255 });
    RgbaImage image = render(withBase);
    // Below the tile's bottom edge (y = 231) the shadow fades out gradually.
    int near = image.pixel(128, 233)->alpha;
    int farther = image.pixel(128, 238)->alpha;
    EXPECT_GT(near, 10);
    EXPECT_GT(near, farther);
    EXPECT_GT(farther, 0);
    // By row 250 the shadow has faded completely.
    EXPECT_EQ(image.pixel(128, 250)->alpha, 0);
}

TEST(IconRenderer, dark_mode_fills_the_letter_tile_flat_and_draws_the_initial_in_the_badge_colour)
{
    IconSpec iconSpec = spec(IconBadge::none, {}, "red");
    iconSpec.theme = IconTheme::dark;
    RgbaImage image = render(iconSpec);
    // In dark mode the top and bottom share this one fill, so there is no gradient.
    Rgba fill { 28, 28, 31, 255 };
    EXPECT_TRUE(colorNear(image.pixel(40, 40), fill, 1));
    EXPECT_TRUE(colorNear(image.pixel(40, 215), fill, 1));
    // The initial takes the dark-mode variant of the spec's colour.
    Rgba red = toRgba(badgeColor("red", true));
    EXPECT_GT(countInCircle(image, 128, 40, [&](Rgba pixel) { return bool(colorNear(pixel, red, 3)); }), 200);
}

TEST(IconRenderer, an_automatic_or_missing_theme_follows_the_system_icon_appearance)
{
    // This renderer's callback reports a dark system appearance.
    const IconRenderer darkRenderer([] { return true; });
    IconSpec dark = spec(IconBadge::dot);
    dark.theme = IconTheme::dark;
    IconSpec light = dark;
    light.theme = IconTheme::light;
    for (auto theme : { std::optional<IconTheme> {}, std::optional<IconTheme> { IconTheme::automatic } }) {
        IconSpec automatic = dark;
        automatic.theme = theme;
        // An unset or automatic theme must match an explicit dark one byte for byte when the
        // callback returns true, and an explicit light one when it returns false. The second
        // comparison also shows that an explicit light theme ignores a dark callback.
        EXPECT_EQ(pngOf(render(automatic, std::nullopt, darkRenderer)), pngOf(render(dark)));
        EXPECT_EQ(pngOf(render(automatic)), pngOf(render(light, std::nullopt, darkRenderer)));
    }
}

TEST(IconRenderer, a_dot_is_drawn_without_a_value_but_other_badges_need_one)
{
    // Reference output for no badge; a blank badge that draws nothing must reproduce it exactly.
    std::string plain = pngOf(render(spec(IconBadge::none)));
    EXPECT_NE(pngOf(render(spec(IconBadge::dot))), plain);
    // A dot ignores its value, so whitespace still draws it.
    EXPECT_NE(pngOf(render(spec(IconBadge::dot, " \t "))), plain);

    for (auto badge : { IconBadge::text, IconBadge::emoji, IconBadge::symbol })
        for (const char* blank : { "", "   ", "\t \t", "\u00A0 " }) {
            SCOPED_TRACE(std::string(rawValue(badge)) + " '" + blank + "'");
            EXPECT_EQ(pngOf(render(spec(badge, blank))), plain);
        }
}

TEST(IconRenderer, a_text_badge_shows_its_first_two_characters_upper_cased_in_white)
{
    std::string twoLetters = pngOf(render(spec(IconBadge::text, "AB")));
    // Case is folded and surrounding spaces are trimmed before two characters are taken, so " abc
    // " becomes "AB".
    EXPECT_EQ(pngOf(render(spec(IconBadge::text, "ab"))), twoLetters);
    EXPECT_EQ(pngOf(render(spec(IconBadge::text, " abc "))), twoLetters);
    EXPECT_EQ(pngOf(render(spec(IconBadge::text, "x"))), pngOf(render(spec(IconBadge::text, "X"))));

    RgbaImage one = render(spec(IconBadge::text, "I"));
    RgbaImage two = render(spec(IconBadge::text, "II"));
    // 0.19 S, about 48.6 pixels: the badge radius less a margin of 0.02 S, which keeps the count
    // inside the circle.
    double inside = 0.21 * S - 0.02 * S;
    int oneWhite = countInCircle(one, badgeCenter, inside, isWhite);
    int twoWhite = countInCircle(two, badgeCenter, inside, isWhite);
    EXPECT_GT(oneWhite, 50);
    // Two letters are set smaller (0.42 of the diameter against 0.55), but
    // there are two of them.
    EXPECT_GT(twoWhite, oneWhite);
    EXPECT_LT(twoWhite, 2 * oneWhite);
}

TEST(IconRenderer, an_emoji_badge_keeps_the_emoji_colours)
{
    // Two emoji are given, but the comparison below shows only the first is drawn.
    RgbaImage image = render(spec(IconBadge::emoji, "🍎🍌"));
    double inside = 0.21 * S - 0.02 * S;
    // Strongly red pixels show that the glyph kept its own colours rather than being drawn white.
    int red = countInCircle(image, badgeCenter, inside,
        [](Rgba pixel) { return pixel.red > 180 && pixel.green < 110 && pixel.blue < 110; });
    EXPECT_GT(red, 100);
    // Only the first character is shown.
    EXPECT_EQ(pngOf(image), pngOf(render(spec(IconBadge::emoji, "🍎"))));
}

TEST(IconRenderer, a_symbol_badge_draws_the_symbol_in_white_or_leaves_the_circle_empty_for_an_unknown_name)
{
    double inside = 0.21 * S - 0.02 * S;
    RgbaImage star = render(spec(IconBadge::symbol, "star.fill"));
    // More than 200 white pixels inside the circle mean the symbol was drawn.
    EXPECT_GT(countInCircle(star, badgeCenter, inside, isWhite), 200);

    RgbaImage unknown = render(spec(IconBadge::symbol, "no.such.symbol"));
    Rgba blue { 0, 122, 255, 255 };
    // For an unknown name every pixel in the inset circle stays the plain blue badge fill { 0,
    // 122, 255 }, within 2.
    EXPECT_EQ(countInCircle(unknown, badgeCenter, inside, [&](Rgba pixel) { return !colorNear(pixel, blue, 2); }), 0);
}

TEST(IconRenderer, an_as_is_picture_is_letter_boxed_in_the_whole_canvas)
{
    IconSpec iconSpec = spec(IconBadge::none);
    iconSpec.customImage = solidPng(400, 100, { 255, 0, 0, 255 });
    iconSpec.customImageStyle = IconImageStyle::asIs;
    RgbaImage image = render(iconSpec);
    Rgba red { 255, 0, 0, 255 };
    // 400 × 100 fitted into 256 × 256: 256 × 64, rows 96 to 160.
    EXPECT_TRUE(colorNear(image.pixel(1, 128), red));
    EXPECT_TRUE(colorNear(image.pixel(254, 100), red));
    // Rows 90 and 166 lie outside rows 96 to 160 and stay transparent, with no tile behind the
    // picture.
    EXPECT_EQ(image.pixel(128, 90)->alpha, 0);
    EXPECT_EQ(image.pixel(128, 166)->alpha, 0);
}

TEST(IconRenderer, a_rounded_or_unstyled_picture_fills_and_is_cropped_to_the_tile)
{
    // An unset style must behave exactly as rounded.
    for (auto style : { std::optional<IconImageStyle> { IconImageStyle::rounded }, std::optional<IconImageStyle> {} }) {
        IconSpec iconSpec = spec(IconBadge::none);
        iconSpec.customImage = solidPng(400, 100, { 255, 0, 0, 255 });
        iconSpec.customImageStyle = style;
        RgbaImage image = render(iconSpec);
        Rgba red { 255, 0, 0, 255 };
        // The 400 × 100 picture is scaled to cover the whole tile, so points near the tile's top,
        // left and bottom edges are all red, though the picture is wider than it is tall.
        EXPECT_TRUE(colorNear(image.pixel(128, 28), red));
        EXPECT_TRUE(colorNear(image.pixel(28, 128), red));
        EXPECT_TRUE(colorNear(image.pixel(128, 228), red));
        // Outside the tile at x = 10, and in its rounded corner at (27, 27), the picture is
        // clipped away.
        EXPECT_EQ(image.pixel(10, 128)->alpha, 0);
        EXPECT_LT(image.pixel(27, 27)->alpha, 128);
    }
}

TEST(IconRenderer, base_layers_apply_in_order_and_undecodable_pictures_count_as_absent)
{
    Rgba green { 0, 200, 0, 255 };
    Rgba red { 255, 0, 0, 255 };
    Rgba white { 255, 255, 255, 255 };
    RgbaImage original = solidImage(64, 64, green);

    // The supplied base image sits inside the tile, inset by 0.16 of its size.
    IconSpec withBase = spec(IconBadge::none);
    withBase.baseImage = solidPng(10, 10, red);
    // The base image takes precedence over the original passed in, which does not show at the
    // centre.
    RgbaImage baseImage = render(withBase, original);
    EXPECT_TRUE(colorNear(baseImage.pixel(128, 128), red));
    // Points 40 pixels in lie in the tile's white margin around the inset picture.
    EXPECT_TRUE(colorNear(baseImage.pixel(128, 40), white));
    EXPECT_TRUE(colorNear(baseImage.pixel(40, 128), white));

    // Without pictures the original's icon covers the whole canvas.
    RgbaImage originalOnly = render(spec(IconBadge::none), original);
    // The original reaches the canvas corners, outside the tile span [25, 231).
    EXPECT_TRUE(colorNear(originalOnly.pixel(0, 0), green));
    EXPECT_TRUE(colorNear(originalOnly.pixel(S - 1, S - 1), green));

    // Damaged pictures fall through to the next rule.
    IconSpec damaged = spec(IconBadge::none);
    // A PNG signature followed by junk must fail to decode just as plain text does.
    damaged.customImage = std::string("\x89PNG\r\n\x1a\nbroken");
    damaged.baseImage = std::string("not a picture");
    // With both pictures undecodable, the output equals the original-only render; without an
    // original it equals the plain letter tile.
    EXPECT_EQ(pngOf(render(damaged, original)), pngOf(originalOnly));
    EXPECT_EQ(pngOf(render(damaged)), pngOf(render(spec(IconBadge::none))));
}

TEST(IconRenderer, an_impossible_size_gives_no_bitmap)
{
    // Zero and negative sizes give no image rather than an empty one.
    EXPECT_FALSE(lightRenderer.render(0, std::nullopt, spec(IconBadge::dot), "A"));
    EXPECT_FALSE(lightRenderer.render(-16, std::nullopt, spec(IconBadge::dot), "A"));
    // A 1-pixel canvas with an empty name still renders.
    EXPECT_TRUE(lightRenderer.render(1, std::nullopt, spec(IconBadge::text, "W"), ""));
}
