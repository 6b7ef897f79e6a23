#include "platform/graphics/PangoText.h"

#include <pango/pangocairo.h>

#include <cmath>

namespace morvelt::pango {

namespace {

PangoEllipsizeMode ellipsizeFor(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::HeadTruncation: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::MiddleTruncation: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TailTruncation: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment alignmentFor(TextAlignment a)
{
    switch (a) {
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    default: return PANGO_ALIGN_LEFT;
    }
}

std::string familyFor(const std::string& family)
{
    static const char* fallback = "Liberation Sans, DejaVu Sans, sans-serif";
    if (family == "System" || family == "Helvetica" || family == "Helvetica Neue" || family == "Arial" ||
        family.rfind("Helvetica-", 0) == 0 || family.rfind("HelveticaNeue", 0) == 0)
        return fallback;
    return family + ", " + fallback;
}

bool isBold(const Font& font)
{
    return font.bold || font.family.find("Bold") != std::string::npos;
}

} // namespace

PangoFontDescription* fontDescription(const Font& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, familyFor(font.family).c_str());
    pango_font_description_set_weight(desc, isBold(font) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    return desc;
}

LaidOutText::LaidOutText(cairo_t* cr, const std::string& text, const TextStyle& style, double width, double height) :
    alignment_(style.alignment)
{
    layout_ = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = fontDescription(style.font);
    pango_layout_set_font_description(layout_, desc);
    pango_font_description_free(desc);
    pango_layout_set_alignment(layout_, alignmentFor(style.alignment));

    const bool finiteWidth = std::isfinite(width) && width > 0;
    const PangoEllipsizeMode ellipsize = ellipsizeFor(style.lineBreakMode);
    int lineLimit = style.numberOfLines; // 0: as many as fit the height
    if (style.numberOfLines == 1) {
        // One line: newlines show as spaces would; the text is cut or truncated at the width.
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
        if (finiteWidth && ellipsize != PANGO_ELLIPSIZE_NONE) {
            pango_layout_set_width(layout_, int(width * PANGO_SCALE));
            pango_layout_set_ellipsize(layout_, ellipsize);
            hasWidth_ = true;
        }
    } else {
        if (finiteWidth) {
            pango_layout_set_width(layout_, int(width * PANGO_SCALE));
            pango_layout_set_wrap(
                layout_, style.lineBreakMode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
            hasWidth_ = true;
        }
        if (ellipsize != PANGO_ELLIPSIZE_NONE) {
            // pango ends the last line that fits with the ellipsis.
            if (lineLimit > 1) {
                pango_layout_set_height(layout_, -lineLimit);
                pango_layout_set_ellipsize(layout_, ellipsize);
            } else if (std::isfinite(height) && height > 0) {
                pango_layout_set_height(layout_, int(height * PANGO_SCALE));
                pango_layout_set_ellipsize(layout_, ellipsize);
            }
        }
    }
    pango_layout_set_text(layout_, text.data(), int(text.size()));
    // Left and right are the sides of the rectangle, as the platform has them, also for a text that
    // reads from right to left (pango would mirror them for such a paragraph).
    // pango_find_base_dir is deprecated for its Unicode tables' age, but it is the one call that names
    // a paragraph's direction from its first strong letter without laying it out.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool rightToLeft = pango_find_base_dir(text.data(), int(text.size())) == PANGO_DIRECTION_RTL;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (style.alignment != TextAlignment::Center && rightToLeft)
        pango_layout_set_alignment(layout_,
                                   style.alignment == TextAlignment::Right ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT);

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout_, nullptr, &logical);
    inkLeft_ = logical.x;
    size_ = {double(logical.width), double(logical.height)};

    // Without an ellipsis the lines beyond the limit (or beyond the height) are simply not shown.
    const int lines = pango_layout_get_line_count(layout_);
    int shown = lines;
    if (lineLimit > 0) shown = std::min(lines, lineLimit);
    if (lineLimit == 0 && std::isfinite(height)) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout_);
        int count = 0;
        do {
            PangoRectangle lineRect;
            pango_layout_iter_get_line_extents(iter, nullptr, &lineRect);
            if (count > 0 && double(lineRect.y + lineRect.height) / PANGO_SCALE > height + 0.5) break;
            ++count;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        shown = std::min(shown, count);
    }
    if (shown < lines) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout_);
        double bottom = 0, widest = 0;
        for (int i = 0; i < shown; ++i) {
            PangoRectangle lineRect;
            pango_layout_iter_get_line_extents(iter, nullptr, &lineRect);
            bottom = double(lineRect.y + lineRect.height) / PANGO_SCALE;
            widest = std::max(widest, double(lineRect.width) / PANGO_SCALE);
            pango_layout_iter_next_line(iter);
        }
        pango_layout_iter_free(iter);
        size_ = {std::ceil(widest), std::ceil(bottom)};
    }
}

LaidOutText::~LaidOutText()
{
    g_object_unref(layout_);
}

Point LaidOutText::originIn(const Rect& rect) const
{
    if (hasWidth_) return rect.origin; // pango placed the lines within the width
    // A single unlimited line: align it ourselves; one wider than the rectangle starts at its left edge
    // so that the end is what gets cut.
    double slack = rect.width() - size_.width;
    double dx = 0;
    if (slack > 0 && alignment_ == TextAlignment::Center) dx = slack / 2;
    if (slack > 0 && alignment_ == TextAlignment::Right) dx = slack;
    return {rect.x() + dx - inkLeft_, rect.y()};
}

} // namespace morvelt::pango

#if defined(__SANITIZE_ADDRESS__)
// Leak checking: pango's font map keeps the fontconfig patterns it matched for the life of the process,
// where LeakSanitizer cannot see them. Everything allocated inside fontconfig is such a cache entry.
// Minizip loses an entry's header buffer when writing the entry's local header fails (a full disk),
// which the fault tests make happen; the archive itself is discarded.
// Weak: a program with a window host takes the host's list, which includes this one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:zipOpenNewFileInZip4_64\n";
}
#endif
