#include "platform/graphics/TextMetrics.h"

#include "platform/graphics/PangoText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace morvelt {

namespace {

// Layouts for measuring come from one context on a 1x1 surface; pango is not thread-safe per context,
// so measuring is serialised. The drawing surfaces use the same default font options, so a measured
// size is the drawn size.
template<typename F>
auto withMeasuringContext(F&& f)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return f(cr);
}

// One unlimited line, laid out as drawText lays it out; `f` gets the layout and its drawn left edge.
template<typename F>
auto withSingleLine(const std::string& text, const Font& font, F&& f)
{
    TextStyle style;
    style.font = font;
    style.lineBreakMode = LineBreakMode::Clip;
    style.numberOfLines = 1;
    return withMeasuringContext([&](cairo_t* cr) {
        pango::LaidOutText laid(cr, text, style, TextMetrics::unlimited, TextMetrics::unlimited);
        PangoRectangle logical;
        pango_layout_get_extents(laid.layout(), nullptr, &logical);
        return f(laid.layout(), logical.x);
    });
}

} // namespace

std::string TextMetrics::pangoDescription(const Font& font)
{
    PangoFontDescription* desc = pango::fontDescription(font);
    char* text = pango_font_description_to_string(desc);
    std::string result = text;
    g_free(text);
    pango_font_description_free(desc);
    return result;
}

Size TextMetrics::sizeOf(const std::string& text, const Font& font, double maxWidth)
{
    TextStyle style;
    style.font = font;
    style.lineBreakMode = LineBreakMode::WordWrap;
    style.numberOfLines = 0; // without a width: one line per paragraph
    return sizeOf(text, style, maxWidth, unlimited);
}

Size TextMetrics::sizeOf(const std::string& text, const TextStyle& style, double width, double height)
{
    return withMeasuringContext([&](cairo_t* cr) { return pango::LaidOutText(cr, text, style, width, height).size(); });
}

int TextMetrics::unknownGlyphCount(const std::string& text, const Font& font)
{
    return withSingleLine(text, font,
                          [](PangoLayout* layout, int) { return pango_layout_get_unknown_glyphs_count(layout); });
}

double TextMetrics::lineHeight(const Font& font)
{
    return sizeOf("Ag", font).height;
}

Font TextMetrics::fontToFit(const std::string& text, const Font& font, double width, double minimumSize)
{
    const double floor = std::max(1.0, minimumSize);
    if (font.size <= floor) return font;
    auto fits = [&](double size) { return sizeOf(text, font.withSize(size)).width <= width; };
    if (fits(font.size)) return font;
    // Widths grow with the size, so search the half-point steps between the floor and the size.
    int lo = 0, hi = int(std::floor((font.size - floor) * 2)); // steps below font.size; hi is the floor
    if (!fits(font.size - hi * 0.5)) return font.withSize(floor);
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (fits(font.size - mid * 0.5)) hi = mid;
        else lo = mid;
    }
    return font.withSize(font.size - hi * 0.5);
}

double TextMetrics::caretOffset(const std::string& text, const Font& font, size_t index)
{
    if (text.empty()) return 0;
    index = std::min(index, text.size());
    return withSingleLine(text, font, [&](PangoLayout* layout, int left) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, int(index), &strong, nullptr);
        return double(strong.x - left) / PANGO_SCALE;
    });
}

size_t TextMetrics::caretIndexAt(const std::string& text, const Font& font, double x)
{
    if (text.empty()) return 0;
    return withSingleLine(text, font, [&](PangoLayout* layout, int left) {
        int index = 0, trailing = 0;
        pango_layout_xy_to_index(layout, left + int(std::lround(x * PANGO_SCALE)), 0, &index, &trailing);
        // `trailing` counts the characters of the grapheme when the point lies in its second half.
        const char* at = g_utf8_offset_to_pointer(text.data() + index, trailing);
        return std::min(text.size(), size_t(at - text.data()));
    });
}

} // namespace morvelt
