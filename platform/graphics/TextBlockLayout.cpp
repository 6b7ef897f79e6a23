/*
 * Lays out a text paragraph by paragraph on its own 1x1 cairo surface. For each paragraph it keeps
 * only the byte range, top, height and line numbering, and later draws just the lines that meet a
 * rectangle. The constructor can copy the leading paragraphs from a previous layout with the same
 * width, font, alignment and break mode, so measuring resumes at the first paragraph the edit
 * touches. drawLines finds the first visible paragraph by binary search, gets each pango layout
 * through laidOut, which reuses layouts from the previous draw, and afterwards keeps only this
 * draw's layouts.
 */
#include "platform/graphics/TextBlockLayout.h"

#include "platform/graphics/PangoText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvelt {

namespace {

// The span is bounded by the shorter string so neither is overrun; for example, "ab\ncd" and
// "ab\nce" give 4.
size_t commonPrefixLength(const std::string& a, const std::string& b)
{
    const auto mismatch = std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(std::min(a.size(), b.size())), b.begin());
    return size_t(mismatch.first - a.begin());
}

} // namespace

TextBlockLayout::TextBlockLayout(std::string text, const TextStyle& style, double width,
                                 const TextBlockLayout* previous) :
    text_(std::move(text)),
    style_(style),
    width_(width)
{
    // Only the two wrapping modes survive: Clip and the truncating modes become WordWrap, and 0
    // lines means no limit, so every line of every paragraph is kept.
    style_.lineBreakMode =
        style.lineBreakMode == LineBreakMode::CharacterWrap ? LineBreakMode::CharacterWrap : LineBreakMode::WordWrap;
    style_.numberOfLines = 0;
    // The same default font options as the measuring and drawing surfaces, so sizes agree.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cr_ = cairo_create(surface_);
    int64_t top = 0;
    size_t begin = 0;
    if (previous && previous->width_ == width_ && previous->style_.font == style_.font &&
        previous->style_.alignment == style_.alignment && previous->style_.lineBreakMode == style_.lineBreakMode) {
        // The paragraphs that end, line end included, before the first changed byte lay out as before.
        const size_t unchanged = commonPrefixLength(previous->text_, text_);
        const auto& old = previous->paragraphs_;
        // Paragraph i is copied only when the next one starts at or before the first changed byte,
        // so its text and its "\n" are unchanged. For old "ab\ncd" and new "ab\nce", unchanged is
        // 4 and old[1].begin is 3, so paragraph 0 is copied and layout resumes at byte 3. The last
        // old paragraph is never copied.
        for (size_t i = 0; i + 1 < old.size() && old[i + 1].begin <= unchanged; ++i) paragraphs_.push_back(old[i]);
        if (!paragraphs_.empty()) {
            const Paragraph& last = paragraphs_.back();
            top = last.top + last.height;
            lineCount_ = last.firstLine + last.lines;
            // The loop condition guarantees old holds at least one more entry than was copied, so
            // this is the first paragraph not copied.
            begin = old[paragraphs_.size()].begin;
        }
    }
    // Even an empty text or one without "\n" yields one paragraph, so paragraphs_ is never empty
    // and height() may read back().
    for (;;) {
        size_t end = text_.find('\n', begin);
        const bool last = end == std::string::npos;
        if (last) end = text_.size();
        // "\r\n" ends a paragraph as "\n" does; the "\r" is not part of it.
        const size_t contentEnd = end > begin && text_[end - 1] == '\r' ? end - 1 : end;
        pango::LaidOutText laid(cr_, text_.substr(begin, contentEnd - begin), style_, width_,
                                std::numeric_limits<double>::infinity());
        PangoRectangle logical;
        pango_layout_get_extents(laid.layout(), nullptr, &logical);
        const int lines = pango_layout_get_line_count(laid.layout());
        // Tops and heights stay in integer pango units, so summing them accumulates no rounding.
        paragraphs_.push_back({begin, contentEnd, top, logical.height, lineCount_, lines});
        top += logical.height;
        lineCount_ += lines;
        ++measured_;
        if (last) break;
        begin = end + 1;
    }
}

TextBlockLayout::~TextBlockLayout()
{
    // The layouts are released before the cairo context they were made on is destroyed.
    kept_.clear();
    drawing_.clear();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

double TextBlockLayout::height() const
{
    const Paragraph& last = paragraphs_.back();
    return double(last.top + last.height) / PANGO_SCALE;
}

int TextBlockLayout::lineCount() const
{
    return lineCount_;
}

const pango::LaidOutText& TextBlockLayout::laidOut(size_t index) const
{
    // This searches the current draw's list first, then the last draw's; a hit in kept_ moves to
    // drawing_ so it outlives this draw.
    for (auto* list : {&drawing_, &kept_}) {
        auto it = std::find_if(list->begin(), list->end(), [&](const auto& entry) { return entry.first == index; });
        if (it == list->end()) continue;
        if (list == &drawing_) return *it->second;
        drawing_.push_back(std::move(*it));
        list->erase(it);
        return *drawing_.back().second;
    }
    // The paragraph is laid out again with the same style and width used for measuring, so its
    // breaks match firstLine and lines.
    const Paragraph& p = paragraphs_[index];
    drawing_.emplace_back(index,
                          std::make_unique<pango::LaidOutText>(cr_, text_.substr(p.begin, p.end - p.begin), style_,
                                                               width_, std::numeric_limits<double>::infinity()));
    return *drawing_.back().second;
}

LineRange TextBlockLayout::drawLines(cairo_t* cr, Point origin, const Rect& rect) const
{
    LineRange drawn;
    const double top = (rect.minY() - origin.y) * PANGO_SCALE, bottom = (rect.maxY() - origin.y) * PANGO_SCALE;
    // The first paragraph that ends below the rectangle's top.
    auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), top,
                               [](double y, const Paragraph& p) { return y < double(p.top + p.height); });
    bool first = true;
    for (; it != paragraphs_.end() && double(it->top) < bottom; ++it) {
        const pango::LaidOutText& laid = laidOut(size_t(it - paragraphs_.begin()));
        pango_cairo_update_layout(cr, laid.layout());
        PangoLayoutIter* iter = pango_layout_get_iter(laid.layout());
        // Lines are numbered from firstLine, so drawn.first is a line index within the whole
        // block.
        int line = it->firstLine;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const double lineTop = double(it->top + logical.y), lineBottom = lineTop + logical.height;
            // Lines come top to bottom, so the first line at or below the rectangle's bottom ends
            // this paragraph.
            if (lineTop >= bottom) break;
            if (lineBottom > top) {
                if (first) drawn.first = line;
                first = false;
                ++drawn.count;
                const double baseline = double(it->top + pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
                cairo_move_to(cr, origin.x + double(logical.x) / PANGO_SCALE, origin.y + baseline);
                pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
            }
            ++line;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    // Keep the layouts of this draw only: the next redraw usually shows the same paragraphs.
    kept_ = std::move(drawing_);
    drawing_.clear();
    lastDrawn_ = drawn;
    return drawn;
}

} // namespace morvelt
