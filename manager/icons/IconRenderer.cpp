/*
 * Draws an app icon at any size with Cairo and Pango and packs the frames into an ICNS file.
 * renderFrame picks one background: a custom picture (as is or filling the tile), a decoded base
 * picture inset on the tile, a letter tile when no base image is passed, or else the passed base
 * image stretched to the canvas. It then adds the badge. iconFrames draws every size in
 * iconFileSizes on the calling thread and hands each frame to an EncodingQueue, whose helper
 * thread compresses PNG bands meanwhile. writeIcon stores the container atomically and returns the
 * 512-pixel PNG.
 */
#include "manager/icons/IconRenderer.hpp"

#include "common/AtomicFile.hpp"
#include "common/Text.hpp"
#include "manager/icons/IcnsFile.hpp"
#include "manager/icons/PngEncoding.hpp"
#include "manager/icons/SymbolImages.hpp"
#include "platform/Appearance.hpp"
#include "platform/TextSegmentation.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pango/pangocairo.h>
#include <system_error>
#include <thread>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace oskel {

namespace {

    struct ColorPair {
        std::string_view name;
        RgbColor light;
        RgbColor dark;
    };

    // Converts 0–255 channels to the 0–1 range Cairo takes, so 255 gives 1.0 and 122 gives about
    // 0.478.
    constexpr RgbColor rgb(int red, int green, int blue) { return { red / 255.0, green / 255.0, blue / 255.0 }; }

    // The system's named colours as sRGB, with the brighter variants the
    // system uses on dark backgrounds.
    constexpr ColorPair colors[] = {
        { "red", rgb(255, 59, 48), rgb(255, 69, 58) },
        { "orange", rgb(255, 149, 0), rgb(255, 159, 10) },
        { "yellow", rgb(255, 204, 0), rgb(255, 214, 10) },
        { "green", rgb(52, 199, 89), rgb(48, 209, 88) },
        { "mint", rgb(0, 199, 190), rgb(99, 230, 226) },
        { "teal", rgb(48, 176, 199), rgb(64, 200, 224) },
        { "blue", rgb(0, 122, 255), rgb(10, 132, 255) },
        { "indigo", rgb(88, 86, 214), rgb(94, 92, 230) },
        { "purple", rgb(175, 82, 222), rgb(191, 90, 242) },
        { "pink", rgb(255, 45, 85), rgb(255, 55, 95) },
        { "brown", rgb(162, 132, 94), rgb(172, 142, 104) },
        { "gray", rgb(142, 142, 147), rgb(152, 152, 157) },
    };

    // The fill of tiles in the dark theme, shared by drawTile and drawLetterTile.
    constexpr RgbColor darkTileFill { 0.11, 0.11, 0.12 };

    // Interpolates linearly per channel: fraction 0 keeps color and 1 gives toward. For example, a
    // red of 1.0 moved 0.2 toward black becomes 0.8.
    RgbColor blend(RgbColor color, RgbColor toward, double fraction)
    {
        return { color.red + (toward.red - color.red) * fraction, color.green + (toward.green - color.green) * fraction,
            color.blue + (toward.blue - color.blue) * fraction };
    }

    // The drawing code works in the canvas's own terms (origin bottom-left, y
    // upwards); Cairo counts y downwards, so every rectangle goes through here.
    struct Rect {
        double x, y, width, height;
    };

    // Flips y. On a 1024 canvas, a rectangle at y 100 with height 824 starts at Cairo y 1024 − 100
    // − 824 = 100.
    Rect toCairo(Rect rect, double size) { return { rect.x, size - rect.y - rect.height, rect.width, rect.height }; }

    // Traces the four corner arcs starting at the top right in Cairo's y-down space; each arc's
    // line to the previous one forms a straight edge. The radius must not exceed half the width or
    // height, or the arcs cross.
    void roundedRectangle(cairo_t* context, Rect rect, double radius)
    {
        cairo_new_sub_path(context);
        cairo_arc(context, rect.x + rect.width - radius, rect.y + radius, radius, -M_PI / 2, 0);
        cairo_arc(context, rect.x + rect.width - radius, rect.y + rect.height - radius, radius, 0, M_PI / 2);
        cairo_arc(context, rect.x + radius, rect.y + rect.height - radius, radius, M_PI / 2, M_PI);
        cairo_arc(context, rect.x + radius, rect.y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(context);
    }

    // Each circle is its own closed sub-path, so no line joins it to whatever was traced before.
    void circle(cairo_t* context, double centerX, double centerY, double radius)
    {
        cairo_new_sub_path(context);
        cairo_arc(context, centerX, centerY, radius, 0, 2 * M_PI);
        cairo_close_path(context);
    }

    // One pass of a running-sum box blur over `count` samples spaced `step`
    // apart; samples beyond the ends count as transparent.
    void boxBlurLine(unsigned char* line, int count, std::ptrdiff_t step, int radius, std::vector<int>& scratch)
    {
        // scratch holds a copy of the line, because results are written back over samples that the
        // running sum still needs to add or subtract.
        scratch.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            scratch[static_cast<std::size_t>(i)] = line[i * step];
        int window = 2 * radius + 1;
        int sum = 0;
        // The first output's window covers samples 0 to radius; the samples to its left count as
        // zero, which darkens the edges toward transparency.
        for (int i = 0; i <= std::min(radius, count - 1); ++i)
            sum += scratch[static_cast<std::size_t>(i)];
        for (int i = 0; i < count; ++i) {
            // Adding window / 2 rounds to nearest: with a window of 3 and a sum of 11, (11 + 1) /
            // 3 gives 4.
            line[i * step] = static_cast<unsigned char>((sum + window / 2) / window);
            // Slides the window by one: it adds the sample entering on the right and drops the one
            // leaving on the left, each only when it lies inside the line.
            int entering = i + radius + 1;
            int leaving = i - radius;
            if (entering < count)
                sum += scratch[static_cast<std::size_t>(entering)];
            if (leaving >= 0)
                sum -= scratch[static_cast<std::size_t>(leaving)];
        }
    }

    // Three box blurs in each direction come within a few per cent of a
    // Gaussian of the same standard deviation.
    void blurMask(cairo_surface_t* mask, double sigma)
    {
        // Three passes of a box 2r + 1 wide have a variance of ((2r + 1)² − 1) / 4.
        int radius = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
        // Skips the blur when the radius rounds below 1. For example, sigma 1 gives (√5 − 1) / 2 ≈
        // 0.62, which rounds to 1, while sigma 0.5 gives about 0.21, which rounds to 0.
        if (radius < 1)
            return;
        // Flushes before touching the raw bytes and marks the surface dirty after, so that Cairo
        // and the pixel data agree.
        cairo_surface_flush(mask);
        unsigned char* data = cairo_image_surface_get_data(mask);
        int width = cairo_image_surface_get_width(mask);
        int height = cairo_image_surface_get_height(mask);
        int stride = cairo_image_surface_get_stride(mask);
        std::vector<int> scratch;
        for (int pass = 0; pass < 3; ++pass) {
            // Rows are walked with step 1 and columns with step stride; an A8 surface has one byte
            // per pixel.
            for (int y = 0; y < height; ++y)
                boxBlurLine(data + static_cast<std::ptrdiff_t>(y) * stride, width, 1, radius, scratch);
            for (int x = 0; x < width; ++x)
                boxBlurLine(data + x, height, stride, radius, scratch);
        }
        cairo_surface_mark_dirty(mask);
    }

    // A soft shadow of the shape that `trace` adds to the path: black at
    // `alpha`, blurred by `blur` (the platform's blur radius, about two
    // standard deviations), moved down by `drop` pixels. The shape's mask is
    // blurred at a reduced scale where the blur is wide, since a shadow has no
    // fine detail, and drawn back with bilinear filtering.
    template <typename Trace>
    void drawShadow(cairo_t* context, Rect bounds, double alpha, double blur, double drop, Trace trace)
    {
        double sigma = blur / 2;
        // The mask is reduced only when sigma exceeds 3, so it stays at full size up to sigma 3
        // and is drawn at a third of the size at sigma 9.
        double scale = std::max(1.0, sigma / 3);
        // A margin of three sigma plus two pixels keeps the blur's tail inside the mask. For
        // example, the tile shadow on a 1024 canvas has a blur of 20.48, a sigma of 10.24, a scale
        // of about 3.41 and a margin of 33.
        double margin = std::ceil(3 * sigma + 2);
        double left = std::floor(bounds.x - margin);
        double top = std::floor(bounds.y - margin);
        int width = static_cast<int>(std::ceil((bounds.width + 2 * margin + 2) / scale));
        int height = static_cast<int>(std::ceil((bounds.height + 2 * margin + 2) / scale));
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        // When the mask cannot be created, no shadow is drawn; the surface is destroyed in either
        // case.
        if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
            cairo_t* maskContext = cairo_create(mask);
            // Scaling before translating lets trace work in canvas coordinates: a point p lands at
            // (p − (left, top)) / scale in the mask.
            cairo_scale(maskContext, 1 / scale, 1 / scale);
            cairo_translate(maskContext, -left, -top);
            trace(maskContext);
            cairo_fill(maskContext);
            cairo_destroy(maskContext);
            // Gives the blur in mask pixels, so 10.24 / 3.41 makes about 3.
            blurMask(mask, sigma / scale);

            cairo_save(context);
            // Applies the inverse of the mask's transform, shifted down by drop, so the blurred
            // shape lands under the original, offset like a shadow.
            cairo_translate(context, left, top + drop);
            cairo_scale(context, scale, scale);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
            cairo_set_source_rgba(context, 0, 0, 0, alpha);
            cairo_mask(context, pattern);
            cairo_pattern_destroy(pattern);
            cairo_restore(context);
        }
        cairo_surface_destroy(mask);
    }

    // Draws `image` scaled by `scaleX`/`scaleY` with its top-left corner at
    // (x, y) in Cairo coordinates, source-over, full opacity.
    void drawImage(cairo_t* context, const RgbaImage& image, double x, double y, double scaleX, double scaleY)
    {
        cairo_save(context);
        cairo_translate(context, x, y);
        cairo_scale(context, scaleX, scaleY);
        cairo_set_source_surface(context, image.surface(), 0, 0);
        // With EXTEND_PAD, filtering near the border reuses the edge pixels instead of blending in
        // transparency, so the scaled picture keeps its edges; the rectangle limits the fill to
        // the image's own area.
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
        cairo_rectangle(context, 0, 0, image.width(), image.height());
        cairo_fill(context);
        cairo_restore(context);
    }

    std::string upperCased(std::string_view text)
    {
        // Upper-cases with ICU's root locale, so the result does not depend on the user's
        // language. One character may become several, as ß becomes SS.
        icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
        std::string result;
        unicode.toUpper(icu::Locale::getRoot()).toUTF8String(result);
        return result;
    }

    enum class FontWeight { bold, heavy };

    // Draws `text` in the desktop's sans-serif face, `pixels` high, with its
    // inked area centred on (centerX, centerY). Colour glyphs (emoji) keep
    // their own colours.
    void drawCenteredText(cairo_t* context, std::string_view text, double pixels, FontWeight weight, RgbColor color,
        double centerX, double centerY)
    {
        // Empty text or a size that is not positive draws nothing.
        if (text.empty() || pixels <= 0)
            return;
        PangoLayout* layout = pango_cairo_create_layout(context);
        // Outlines, not hinted to the pixel grid, so that every frame size
        // shows the same shape.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        // Makes the layout pick up the font options just set on its context.
        pango_layout_context_changed(layout);
        cairo_font_options_destroy(options);

        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_font_description_set_weight(font, weight == FontWeight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_HEAVY);
        // An absolute size is given in device units, so the height is in pixels with no resolution
        // conversion.
        pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

        PangoRectangle ink;
        // Uses the ink extents rather than the logical ones, so the visible glyphs are centred
        // rather than the line box with its ascent and descent.
        pango_layout_get_extents(layout, &ink, nullptr);
        // Text without ink, such as only spaces, draws nothing.
        if (ink.width > 0 && ink.height > 0) {
            double inkX = static_cast<double>(ink.x) / PANGO_SCALE;
            double inkY = static_cast<double>(ink.y) / PANGO_SCALE;
            double inkWidth = static_cast<double>(ink.width) / PANGO_SCALE;
            double inkHeight = static_cast<double>(ink.height) / PANGO_SCALE;
            cairo_save(context);
            cairo_set_source_rgb(context, color.red, color.green, color.blue);
            // Offsets the layout origin by the ink's own position. For example, an ink x of 2 and
            // width of 40 around a centre of 100 gives a move to x 78.
            cairo_move_to(context, centerX - inkX - inkWidth / 2, centerY - inkY - inkHeight / 2);
            pango_cairo_show_layout(context, layout);
            cairo_restore(context);
        }
        g_object_unref(layout);
    }

    // Scales a 1024-pixel design: an inset of 100 on every side, so a 1024 canvas has an 824-pixel
    // tile with a corner radius of 0.225 × 824 = 185.4.
    struct Geometry {
        double size;
        Rect tile; // Cairo coordinates
        double cornerRadius;

        explicit Geometry(double canvas)
            : size(canvas)
        {
            double inset = canvas * 100.0 / 1024.0;
            tile = toCairo({ inset, inset, canvas - 2 * inset, canvas - 2 * inset }, canvas);
            cornerRadius = 0.225 * tile.width;
        }
    };

    void traceTile(cairo_t* context, const Geometry& geometry)
    {
        roundedRectangle(context, geometry.tile, geometry.cornerRadius);
    }

    // The rounded tile with its shadow and fill; leaves the context clipped
    // to the tile.
    void drawTile(cairo_t* context, const Geometry& geometry, bool dark)
    {
        double size = geometry.size;
        // Draws the shadow before the fill, which then covers its inner part. The blur is 2% and
        // the drop 1% of the canvas.
        drawShadow(context, geometry.tile, 0.25, 0.02 * size, 0.01 * size,
            [&](cairo_t* target) { traceTile(target, geometry); });
        RgbColor fill = dark ? darkTileFill : RgbColor { 1, 1, 1 };
        traceTile(context, geometry);
        cairo_set_source_rgb(context, fill.red, fill.green, fill.blue);
        // fill_preserve keeps the path so that the same tile becomes the clip; renderFrame's save
        // and restore remove that clip again.
        cairo_fill_preserve(context);
        cairo_clip(context);
    }

    void drawLetterTile(cairo_t* context, const Geometry& geometry, RgbColor color, bool dark, std::string_view name)
    {
        const Rect& tile = geometry.tile;
        // The clip confines both paints to the tile and is undone by the restore at the end.
        cairo_save(context);
        traceTile(context, geometry);
        cairo_clip(context);
        if (dark) {
            cairo_set_source_rgb(context, darkTileFill.red, darkTileFill.green, darkTileFill.blue);
            cairo_paint(context);
        } else {
            // In the light theme, a vertical gradient runs from the colour lifted 25% toward white
            // at the tile's top to the colour darkened 20% toward black at its bottom.
            RgbColor top = blend(color, { 1, 1, 1 }, 0.25);
            RgbColor bottom = blend(color, { 0, 0, 0 }, 0.20);
            cairo_pattern_t* gradient = cairo_pattern_create_linear(0, tile.y, 0, tile.y + tile.height);
            cairo_pattern_add_color_stop_rgb(gradient, 0, top.red, top.green, top.blue);
            cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.red, bottom.green, bottom.blue);
            cairo_set_source(context, gradient);
            cairo_paint(context);
            cairo_pattern_destroy(gradient);
        }
        // Takes the first entry from userCharacters, limited to one; an empty result leaves the
        // tile without a letter. The letter is white on light tiles and in the theme colour on
        // dark ones, at 55% of the tile height.
        auto first = platform::userCharacters(name, 1);
        if (!first.empty())
            drawCenteredText(context, upperCased(first.front()), 0.55 * tile.height, FontWeight::bold,
                dark ? color : RgbColor { 1, 1, 1 }, tile.x + tile.width / 2, tile.y + tile.height / 2);
        cairo_restore(context);
    }

    void drawBadge(cairo_t* context, double size, const IconSpec& spec, RgbColor color)
    {
        // No badge is drawn for none, nor for a text, emoji or symbol badge whose value is blank
        // after trimming; a dot needs no value.
        if (spec.badge == IconBadge::none)
            return;
        std::string value = trimSpaces(spec.badgeValue);
        if (spec.badge != IconBadge::dot && value.empty())
            return;

        // The dot is 30% of the canvas and other badges 42%, placed 6% in from the right and the
        // bottom. On 1024 pixels, a text badge is 430.08 wide and its Cairo corner is at (532.48,
        // 532.48).
        double diameter = (spec.badge == IconBadge::dot ? 0.3 : 0.42) * size;
        Rect circleRect = toCairo({ size - diameter - 0.06 * size, 0.06 * size, diameter, diameter }, size);
        double centerX = circleRect.x + diameter / 2;
        double centerY = circleRect.y + diameter / 2;

        // Gives the badge a darker shadow than the tile (35% against 25%) with a smaller drop. The
        // badge lies partly outside the tile, which is why it is drawn after the clip is removed.
        drawShadow(context, circleRect, 0.35, 0.02 * size, 0.008 * size,
            [&](cairo_t* target) { circle(target, centerX, centerY, diameter / 2); });
        // Draws a filled disc in the theme colour, then a white ring 1.6% wide whose centre line
        // sits 0.8% inside the edge, so the ring's outer side meets the disc's edge.
        circle(context, centerX, centerY, diameter / 2);
        cairo_set_source_rgb(context, color.red, color.green, color.blue);
        cairo_fill(context);
        circle(context, centerX, centerY, diameter / 2 - 0.008 * size);
        cairo_set_source_rgb(context, 1, 1, 1);
        cairo_set_line_width(context, 0.016 * size);
        cairo_stroke(context);

        constexpr RgbColor white { 1, 1, 1 };
        switch (spec.badge) {
        case IconBadge::none:
        case IconBadge::dot:
            break;
        case IconBadge::text: {
            auto letters = platform::userCharacters(value, 2);
            std::string text;
            for (const auto& letter : letters)
                text += letter;
            // One letter is drawn at 55% of the diameter and two at 42%, so that both fit side by
            // side.
            double fontSize = diameter * (letters.size() == 1 ? 0.55 : 0.42);
            drawCenteredText(context, upperCased(text), fontSize, FontWeight::heavy, white, centerX, centerY);
            break;
        }
        case IconBadge::emoji: {
            // The emoji is drawn at 58% of the diameter; colour glyphs keep their own colours, so
            // the white only affects plain glyphs.
            auto first = platform::userCharacters(value, 1);
            if (!first.empty())
                drawCenteredText(context, first.front(), diameter * 0.58, FontWeight::heavy, white, centerX, centerY);
            break;
        }
        case IconBadge::symbol:
            drawSymbol(context, value, centerX, centerY, diameter * 0.5, white.red, white.green, white.blue);
            break;
        }
    }

    // Compresses frame bands on a helper thread while the caller draws, then
    // on both threads until none is left. Without a helper thread (when none
    // can be started) the caller does all of it in `finish`.
    class EncodingQueue {
    public:
        EncodingQueue()
        {
            // std::thread raises system_error when no thread can be started. m_helper then stays
            // unjoinable, and finish does all the encoding on the caller.
            try {
                m_helper = std::thread([this] { work(); });
            } catch (const std::system_error&) {
            }
        }

        // When the caller leaves early (a frame failed with an exception),
        // the bands not yet started are dropped.
        ~EncodingQueue()
        {
            {
                // Clearing and closing under the lock makes a waiting helper find an empty, closed
                // queue and return. A band already being encoded completes before join returns.
                std::lock_guard lock(m_mutex);
                m_tasks.clear();
                m_closed = true;
            }
            m_wakeUp.notify_all();
            if (m_helper.joinable())
                m_helper.join();
        }

        // Each band becomes its own task, so the two threads can split one frame. The encoding
        // must stay alive until finish or the destructor returns; iconFrames keeps it in an array
        // declared outside the queue's scope.
        void push(PngEncoding& encoding)
        {
            {
                std::lock_guard lock(m_mutex);
                for (int band = 0; band < encoding.bandCount(); ++band)
                    m_tasks.push_back({ &encoding, band });
            }
            m_wakeUp.notify_one();
        }

        // Returns once every band pushed has been encoded.
        void finish()
        {
            {
                // Closing lets the helper return once the queue runs empty instead of waiting for
                // more work. The caller then takes bands itself and joins, so it returns only
                // after the helper's last band is done.
                std::lock_guard lock(m_mutex);
                m_closed = true;
            }
            m_wakeUp.notify_all();
            work();
            if (m_helper.joinable())
                m_helper.join();
        }

    private:
        struct Task {
            PngEncoding* encoding;
            int band;
        };

        // Waits until there is a task or the queue is closed, and returns only when it is closed
        // and empty. Before finish or the destructor, an empty queue just waits for push.
        void work()
        {
            for (;;) {
                Task task;
                {
                    std::unique_lock lock(m_mutex);
                    m_wakeUp.wait(lock, [this] { return m_closed || !m_tasks.empty(); });
                    if (m_tasks.empty())
                        return;
                    task = m_tasks.front();
                    m_tasks.pop_front();
                }
                // Encodes outside the lock, so the other thread can take the next band meanwhile.
                task.encoding->encodeBand(task.band);
            }
        }

        std::mutex m_mutex;
        std::condition_variable m_wakeUp;
        std::deque<Task> m_tasks;
        bool m_closed = false;
        std::thread m_helper;
    };

    // Bands of about half a megapixel: the 1024 pixel frame alone is more
    // than half of all the compression.
    int bandsForSize(int size) { return std::max(1, size * size / (512 * 1024)); }

} // namespace

// Unknown names fall back to blue; the recursion ends because "blue" is in the table.
RgbColor badgeColor(std::string_view colorName, bool dark)
{
    for (const auto& pair : colors)
        if (pair.name == colorName)
            return dark ? pair.dark : pair.light;
    return badgeColor("blue", dark);
}

struct IconRenderer::Pictures {
    std::optional<RgbaImage> custom;
    std::optional<RgbaImage> base;
};

// An empty function falls back to platform::isIconAppearanceDark, so isDark always has something
// to call.
IconRenderer::IconRenderer(std::function<bool()> iconAppearanceDark)
    : m_iconAppearanceDark(iconAppearanceDark ? std::move(iconAppearanceDark) : platform::isIconAppearanceDark)
{
}

// An explicit light or dark theme wins; any other theme asks the appearance function on each call.
bool IconRenderer::isDark(const IconSpec& spec) const
{
    if (spec.theme == IconTheme::dark)
        return true;
    if (spec.theme == IconTheme::light)
        return false;
    return m_iconAppearanceDark();
}

// A picture whose bytes do not decode leaves its slot empty, so renderFrame moves on to the next
// background.
IconRenderer::Pictures IconRenderer::decodePictures(const IconSpec& spec) const
{
    Pictures pictures;
    if (spec.customImage)
        pictures.custom = decodeImage(spec.customImage->bytes());
    if (spec.baseImage)
        pictures.base = decodeImage(spec.baseImage->bytes());
    return pictures;
}

std::optional<RgbaImage> IconRenderer::render(
    int size, const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const
{
    // Decodes the pictures on every call; iconFrames decodes them once and reuses them for every
    // size.
    return renderFrame(size, base, spec, name, decodePictures(spec));
}

std::optional<RgbaImage> IconRenderer::renderFrame(int size, const std::optional<RgbaImage>& base, const IconSpec& spec,
    std::string_view name, const Pictures& pictures) const
{
    // Nothing when the surface cannot be created; nothing has been drawn by then.
    auto image = RgbaImage::create(size, size);
    if (!image)
        return std::nullopt;
    bool dark = isDark(spec);
    RgbColor color = badgeColor(spec.colorName, dark);
    Geometry geometry(size);
    const Rect& tile = geometry.tile;

    cairo_t* context = cairo_create(image->surface());
    // The save and restore wrap the background, so the tile clip that drawTile leaves is removed
    // before the badge is drawn.
    cairo_save(context);
    if (pictures.custom) {
        const RgbaImage& picture = *pictures.custom;
        double width = picture.width();
        double height = picture.height();
        if (spec.customImageStyle == IconImageStyle::asIs) {
            // Fitted into the whole canvas: a shaped picture brings its own
            // outline and shadow.
            double scale = std::min(size / width, size / height);
            // min fits the whole picture: 2048 × 1024 on a 512 canvas scales by 0.25 and sits 128
            // pixels from the top.
            drawImage(context, picture, (size - width * scale) / 2, (size - height * scale) / 2, scale, scale);
        } else {
            drawTile(context, geometry, dark);
            // max fills the tile and the clip trims the overflow. For example, 1024 × 512 on a
            // 1024 canvas's 824-pixel tile scales by 1.609, so the picture runs past the tile on
            // the left and right.
            double scale = std::max(tile.width / width, tile.height / height);
            drawImage(context, picture, tile.x + (tile.width - width * scale) / 2,
                tile.y + (tile.height - height * scale) / 2, scale, scale);
        }
    } else if (pictures.base) {
        const RgbaImage& picture = *pictures.base;
        drawTile(context, geometry, dark);
        // The picture is stretched into a square inset 16% of the tile on each side, ignoring its
        // aspect ratio. An 824-pixel tile gives an inset of 131.84 and a side of 560.32.
        double inset = 0.16 * tile.width;
        double side = tile.width - 2 * inset;
        drawImage(context, picture, tile.x + inset, tile.y + inset, side / picture.width(), side / picture.height());
    } else if (!base) {
        drawLetterTile(context, geometry, color, dark, name);
    } else {
        // Otherwise the base image that was passed in is stretched over the whole canvas, without
        // a tile or shadow.
        drawImage(context, *base, 0, 0, static_cast<double>(size) / base->width(),
            static_cast<double>(size) / base->height());
    }
    cairo_restore(context);

    drawBadge(context, size, spec, color);
    cairo_destroy(context);
    // Flushes so that the pixel data is complete before encodePng or PngEncoding reads it.
    cairo_surface_flush(image->surface());
    return image;
}

std::optional<std::string> IconRenderer::renderPng(
    int size, const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const
{
    auto image = render(size, base, spec, name);
    if (!image)
        return std::nullopt;
    return encodePng(*image);
}

std::vector<IcnsEntry> IconRenderer::iconFrames(
    const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const
{
    Pictures pictures = decodePictures(spec);
    // Frames are drawn here, on the calling thread, which has the fonts
    // loaded; a helper thread only compresses. The largest frames come first
    // so that their compression, most of the work, starts early, and the
    // largest is cut into bands that both threads can take.
    std::array<std::unique_ptr<PngEncoding>, iconFileSizes.size()> encodings;
    {
        EncodingQueue queue;
        // Walks iconFileSizes from its last entry to its first; writing index-- > 0 avoids the
        // unsigned wrap that a test of index >= 0 would cause.
        for (std::size_t index = iconFileSizes.size(); index-- > 0;) {
            int size = iconFileSizes[index];
            // A frame that cannot be drawn leaves its slot null and is missing from the file.
            if (auto image = renderFrame(size, base, spec, name, pictures)) {
                encodings[index] = std::make_unique<PngEncoding>(std::move(*image), bandsForSize(size));
                queue.push(*encodings[index]);
            }
        }
        // Runs finish inside the queue's scope, so every band is encoded before the encodings are
        // finished below. If renderFrame throws, the destructor drops the remaining bands instead.
        queue.finish();
    }
    std::vector<IcnsEntry> entries;
    // Gathers the entries in iconFileSizes order and skips any encoding whose finish yields
    // nothing. icnsTypeForSize is dereferenced, so every size in iconFileSizes needs a type code.
    for (std::size_t index = 0; index < iconFileSizes.size(); ++index)
        if (encodings[index])
            if (auto png = encodings[index]->finish())
                entries.push_back({ std::string(*icnsTypeForSize(iconFileSizes[index])), std::move(*png) });
    return entries;
}

std::string IconRenderer::iconFileData(
    const std::optional<RgbaImage>& base, const IconSpec& spec, std::string_view name) const
{
    auto entries = iconFrames(base, spec, name);
    // An empty string when no frame could be drawn or encoded.
    return entries.empty() ? std::string() : encodeIcns(entries);
}

std::optional<std::string> IconRenderer::writeIcon(const std::optional<RgbaImage>& base, const IconSpec& spec,
    std::string_view name, const std::filesystem::path& url) const
{
    auto entries = iconFrames(base, spec, name);
    // An icon file without a single frame is not a valid file: it is reported
    // as a failed write rather than left behind empty.
    if (entries.empty())
        throw FileError("The file \u201C" + url.filename().string() + "\u201D couldn\u2019t be saved.");
    // Written atomically, so a failed write does not leave a partial icon file at url.
    writeFileAtomically(url, encodeIcns(entries));
    // Moves the 512-pixel frame's PNG out, since entries is discarded on return; gives nothing
    // when that frame was dropped.
    for (auto& entry : entries)
        if (entry.type == *icnsTypeForSize(512))
            return std::move(entry.data);
    return std::nullopt;
}

} // namespace oskel
