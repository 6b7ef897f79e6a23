#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextStyle.h"

#include <cstddef>
#include <limits>
#include <string>

namespace morvelt {

// Text measured with pango exactly as GraphicsContext draws it. "Helvetica" and the system font resolve
// to an installed sans-serif (Liberation Sans or DejaVu Sans). Thread-safe.
class TextMetrics {
public:
    static constexpr double unlimited = std::numeric_limits<double>::infinity();

    // The size of `text` laid out in `font`, wrapped at `maxWidth` (unlimited: one line per paragraph).
    static Size sizeOf(const std::string& text, const Font& font, double maxWidth = unlimited);
    // The size of the lines `text` shows in `style` within `width` (and `height` when the style takes as
    // many lines as fit), as GraphicsContext::drawText would draw them.
    static Size sizeOf(const std::string& text, const TextStyle& style, double width, double height = unlimited);
    // The height of one line of `font`.
    static double lineHeight(const Font& font);
    // The pango font description text for `font` (e.g. "Liberation Sans, DejaVu Sans, sans-serif Bold 17px").
    static std::string pangoDescription(const Font& font);

    // How many of the characters of `text`, laid out on one line in `font`, no installed font has a glyph
    // for: each is drawn as the missing-glyph box. Fonts are found for each character through fontconfig.
    static int unknownGlyphCount(const std::string& text, const Font& font);

    // Shrink to fit: `font` itself when `text` fits `width` on one line, else the largest smaller size
    // (in steps of half a point) whose line fits, but never below `minimumSize` (at least 1 point).
    static Font fontToFit(const std::string& text, const Font& font, double width, double minimumSize);

    // Caret positions in one unlimited line of `text` in `font`, as drawn from the left edge of a
    // left-aligned rectangle. `caretOffset` answers the x of the caret before byte `index` (the text's
    // width at its end); `caretIndexAt` the character boundary nearest to `x`, never inside a character.
    static double caretOffset(const std::string& text, const Font& font, size_t index);
    static size_t caretIndexAt(const std::string& text, const Font& font, double x);
};

} // namespace morvelt
