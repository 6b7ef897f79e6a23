#include "platform/graphics/TextMetrics.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>

namespace morvelt {

namespace {

std::string familyFor(const std::string& family)
{
    if (family == "System" || family == "Helvetica" || family == "Helvetica Neue" || family == "Arial")
        return "Liberation Sans, DejaVu Sans, sans-serif";
    if (family.rfind("Helvetica-Bold", 0) == 0) return "Liberation Sans, DejaVu Sans, sans-serif";
    return family + ", Liberation Sans, DejaVu Sans, sans-serif";
}

bool isBold(const Font& font)
{
    return font.bold || font.family.find("Bold") != std::string::npos;
}

// Pango layouts for measuring come from one context on a 1x1 surface; pango is not thread-safe per
// context, so measuring is serialised.
std::mutex& measureMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

std::string TextMetrics::pangoDescription(const Font& font)
{
    return familyFor(font.family) + (isBold(font) ? " Bold " : " ") + std::to_string(font.size) + "px";
}

Size TextMetrics::sizeOf(const std::string& text, const Font& font, double maxWidth)
{
    std::lock_guard lock(measureMutex());
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, familyFor(font.family).c_str());
    pango_font_description_set_weight(desc, isBold(font) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (std::isfinite(maxWidth) && maxWidth > 0) {
        pango_layout_set_width(layout, int(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return {double(w), double(h)};
}

double TextMetrics::lineHeight(const Font& font)
{
    return sizeOf("Ag", font).height;
}

} // namespace morvelt
