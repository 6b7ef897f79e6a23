#pragma once

// Internal to platform/graphics: builds the pango layout that both measuring and drawing use, so a
// measured size is exactly what gets drawn.

#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextStyle.h"

#include <string>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace morvelt::pango {

// A new font description (caller frees) for `font`: "Helvetica" and the system font map to an installed
// sans-serif.
PangoFontDescription* fontDescription(const Font& font);

class LaidOutText {
public:
    // Lays out `text` in `style` on `cr`, limited to `width` (infinity: unlimited) and, when
    // `style.numberOfLines` is 0, to the lines that fit `height` (infinity: unlimited).
    LaidOutText(cairo_t* cr, const std::string& text, const TextStyle& style, double width, double height);
    ~LaidOutText();
    LaidOutText(const LaidOutText&) = delete;
    LaidOutText& operator=(const LaidOutText&) = delete;

    PangoLayout* layout() const { return layout_; }
    // The size of the lines shown (the widest line, the shown lines' height).
    Size size() const { return size_; }
    // Where the layout's origin goes for the text to sit at the top of `rect` with the style's alignment.
    Point originIn(const Rect& rect) const;

private:
    PangoLayout* layout_ = nullptr;
    Size size_;
    double inkLeft_ = 0; // the logical left edge of the widest line inside the layout
    bool hasWidth_ = false; // pango aligns the lines itself within the width
    TextAlignment alignment_;
};

} // namespace morvelt::pango
