#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <limits>
#include <string>

namespace morvelt {

// Text measured with pango as it will be drawn. "Helvetica" and the system font resolve to an
// installed sans-serif (Liberation Sans or DejaVu Sans).
class TextMetrics {
public:
    // The size of `text` laid out in `font`, wrapped at `maxWidth` (infinity: one line per paragraph).
    static Size sizeOf(const std::string& text, const Font& font,
                       double maxWidth = std::numeric_limits<double>::infinity());
    // The height of one line of `font`.
    static double lineHeight(const Font& font);
    // The pango font description text for `font` (e.g. "Liberation Sans Bold 17px").
    static std::string pangoDescription(const Font& font);
};

} // namespace morvelt
