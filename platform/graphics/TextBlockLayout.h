#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextStyle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace morvelt {

namespace pango {
class LaidOutText;
}

// A run of lines of a text block: the index of the first line and how many.
struct LineRange {
    int first = 0;
    int count = 0;
    bool operator==(const LineRange&) const = default;
};

// A long text laid out once, wrapped at one width in one style (any number of lines, no truncation),
// and then drawn a rectangle at a time. Each paragraph is laid out on its own, which breaks its lines
// exactly as a layout of the whole text does, so that only the paragraph heights need to be kept;
// drawing looks up the paragraphs that meet the rectangle by their heights and draws only their lines
// that meet it. The layouts of the paragraphs drawn last are kept for the next redraw. The style's colour
// is not part of the layout: it is given when drawing. Main thread only (pango's font map is per thread).
class TextBlockLayout {
public:
    // With `previous`, a layout of an earlier version of the text in the same font, alignment and width, the
    // paragraphs before the first change are taken from it rather than laid out again (typing at the end
    // of a long text lays out the last paragraph only).
    TextBlockLayout(std::string text, const TextStyle& style, double width, const TextBlockLayout* previous = nullptr);
    ~TextBlockLayout();
    TextBlockLayout(const TextBlockLayout&) = delete;
    TextBlockLayout& operator=(const TextBlockLayout&) = delete;

    const std::string& text() const { return text_; }
    const TextStyle& style() const { return style_; }
    double width() const { return width_; }
    // The height of all the lines, in points (not rounded).
    double height() const;
    int lineCount() const;
    // How many paragraphs this layout laid out itself (the others came from the previous layout).
    int paragraphsLaidOut() const { return measured_; }

    // Draws through `cr`, with the current source, the lines that meet `rect` (in `cr`'s coordinates),
    // the block's top left at `origin`. Answers the lines drawn, also kept as lastDrawnLines().
    LineRange drawLines(cairo_t* cr, Point origin, const Rect& rect) const;
    // The lines the last draw drew: how tests and diagnostics see that drawing is bounded by the rectangle.
    LineRange lastDrawnLines() const { return lastDrawn_; }

private:
    struct Paragraph {
        size_t begin = 0, end = 0; // bytes of text_, without the line end
        int64_t top = 0; // pango units from the block's top
        int height = 0; // pango units
        int firstLine = 0;
        int lines = 0;
    };
    // The paragraph's laid-out text, kept while it is drawn.
    const pango::LaidOutText& laidOut(size_t index) const;

    std::string text_;
    TextStyle style_;
    double width_;
    std::vector<Paragraph> paragraphs_;
    int lineCount_ = 0;
    int measured_ = 0;
    cairo_surface_t* surface_; // the 1 x 1 surface the paragraphs are laid out on
    cairo_t* cr_;
    mutable std::vector<std::pair<size_t, std::unique_ptr<pango::LaidOutText>>> kept_, drawing_;
    mutable LineRange lastDrawn_;
};

} // namespace morvelt
