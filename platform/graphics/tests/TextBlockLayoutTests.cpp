/*
 * Tests that TextBlockLayout, which lays text out paragraph by paragraph, matches what TextMetrics
 * measures and GraphicsContext::drawText draws for the whole text at once, draws only the lines a
 * clip touches, and reuses the paragraphs before the first edit from an earlier layout. Every
 * check builds a layout, draws it through GraphicsContext::drawTextBlock, and compares raw pixels
 * or the returned LineRange, which holds a first line and a count.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextBlockLayout.h"
#include "platform/graphics/TextMetrics.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace morvelt;

namespace {

// Two bitmaps match when their sizes agree and their raw surface bytes are identical; the byte
// count is a's stride times the height, so row padding is compared too.
bool samePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    // Flushing makes cairo finish any pending drawing so the data pointer holds the final pixels.
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    return std::memcmp(cairo_image_surface_get_data(a.surface()), cairo_image_surface_get_data(b.surface()),
                       size_t(stride) * a.height()) == 0;
}

// A line count of 0 sets no line limit, so every paragraph wraps to its full length at the given
// width.
TextStyle wrappingStyle(TextAlignment alignment)
{
    TextStyle style;
    style.font = Font::systemFont(13);
    style.lineBreakMode = LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    style.alignment = alignment;
    return style;
}

} // namespace

// Laying the paragraphs out one by one must give the lines one layout of the whole text gives: the same
// height, and drawn, the same pixels.
TEST(TextBlockLayout, MeasuresAndDrawsAsOneLayoutOfTheWholeText)
{
    const std::string prose = "A paragraph long enough to wrap over several lines at the narrower of the widths, "
                              "with a verylongwordthatcannotbreakanywhereatallinthisnarrowcolumn inside it.";
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"one line", "one line"},
        {"paragraphs", "first\nsecond\nthird"},
        {"blank lines and a final line end", "a\n\n\nb\n"},
        {"CR LF line ends", "a\r\nb\r\n\r\nc"},
        {"wrapped paragraphs", prose + "\n" + prose + "\n\nend"},
    };
    // Five texts, two widths and two alignments give 20 traced combinations.
    for (const auto& [name, text] : texts) {
        for (double width : {90.0, 300.0}) {
            for (TextAlignment alignment : {TextAlignment::Left, TextAlignment::Center}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(int(width)));
                const TextStyle style = wrappingStyle(alignment);
                TextBlockLayout block(text, style, width);
                const Size whole = TextMetrics::sizeOf(text, style, width);
                // The block's height can be fractional, while the whole-text size is compared as a
                // whole number, so the block's height is rounded up first.
                EXPECT_EQ(whole.height, std::ceil(block.height()));

                // A 10-pixel margin on every side keeps the drawing away from the edges of both
                // bitmaps.
                const int w = int(width) + 20, h = int(whole.height) + 20;
                auto expected = Bitmap::create(w, h), drawn = Bitmap::create(w, h);
                {
                    GraphicsContext c(*expected);
                    c.drawText(text, {10, 10, width, TextMetrics::unlimited}, style);
                }
                LineRange lines;
                {
                    GraphicsContext c(*drawn);
                    // Without a clip, the returned range must cover every line, starting at 0.
                    lines = c.drawTextBlock(block, {10, 10}, style.color);
                }
                EXPECT_TRUE(samePixels(*expected, *drawn));
                EXPECT_EQ((LineRange{0, block.lineCount()}), lines);
                EXPECT_EQ(lines, block.lastDrawnLines());
            }
        }
    }
}

// Drawing within a clip draws the lines that meet it, and only those.
TEST(TextBlockLayout, DrawsOnlyTheLinesThatMeetTheClip)
{
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    TextBlockLayout block(text, wrappingStyle(TextAlignment::Left), 200);
    // The line height is taken as uniform, so a clip top divided by it gives a line index.
    ASSERT_EQ(101, block.lineCount()); // the final line end starts an empty last line
    const double line = block.height() / block.lineCount();
    auto bitmap = Bitmap::create(200, 100);
    const struct {
        double top, height;
        LineRange expected;
    } cases[] = {
        {0, 100, {0, int(std::ceil(100 / line))}},
        {10.5 * line, 2 * line, {10, 3}}, // cuts lines 10 and 12
        {50 * line, line, {50, 1}}, // exactly one line
        {100.2 * line, 5 * line, {100, 1}}, // past the end
    };
    for (const auto& c : cases) {
        GraphicsContext context(*bitmap);
        context.clipToRect({0, 0, 200, c.height});
        EXPECT_EQ(c.expected, context.drawTextBlock(block, {0, -c.top}, Color::black())) << c.top / line;
    }
}

// A layout made from an earlier one lays out again only from the paragraph holding the first change,
// and comes out as a layout made from scratch.
TEST(TextBlockLayout, TakesTheParagraphsBeforeTheFirstChangeFromThePreviousLayout)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "Paragraph " + std::to_string(i) + " wraps at the narrow width of this column.\n";
    text += "last";
    const TextStyle style = wrappingStyle(TextAlignment::Left);
    const TextBlockLayout before(text, style, 120);
    // 200 paragraphs ending in line ends, plus the final "last", make 201.
    ASSERT_EQ(201, before.paragraphsLaidOut());
    std::string middle = text;
    // The words go after "Paragraph " (10 characters) in paragraph 100, so 0 to 99 are reused and
    // 100 to 200, that is 101 paragraphs, are laid out again.
    middle.insert(middle.find("Paragraph 100 ") + 10, "one hundred, that is ");
    TextStyle bigger = style;
    bigger.font = Font::systemFont(15);
    TextStyle red = style;
    red.color = Color::rgba(1, 0, 0);
    const struct {
        const char* edit;
        std::string text;
        TextStyle style;
        double width;
        int laidOut;
    } cases[] = {
        {"typed at the end", text + " and more words that wrap", style, 120, 1},
        {"deleted at the end", text.substr(0, text.size() - 1), style, 120, 1},
        {"new paragraph at the end", text + "\n", style, 120, 2},
        {"line end removed", text.substr(0, text.size() - 5) + "last", style, 120, 1}, // the last two join
        {"changed in the middle", middle, style, 120, 101},
        {"changed at the start", "p" + text.substr(1), style, 120, 201},
        {"other colour", text, red, 120, 1},
        {"other font", text, bigger, 120, 201},
        {"other width", text, style, 150, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        // Passing &before lets the edited layout reuse paragraphs; fresh is laid out from scratch
        // and serves as the reference.
        TextBlockLayout edited(c.text, c.style, c.width, &before), fresh(c.text, c.style, c.width);
        EXPECT_EQ(c.laidOut, edited.paragraphsLaidOut());
        EXPECT_EQ(fresh.height(), edited.height());
        EXPECT_EQ(fresh.lineCount(), edited.lineCount());
        auto a = Bitmap::create(130, 60), b = Bitmap::create(130, 60);
        for (auto& [bitmap, layout] : {std::pair{a, &edited}, std::pair{b, &fresh}}) {
            GraphicsContext context(*bitmap);
            // The y origin puts the bottom of the text at the bitmap's bottom edge, 60, where most
            // of the edits fall.
            context.drawTextBlock(*layout, {0, 60 - layout->height()}, Color::black()); // the end of the text
        }
        EXPECT_TRUE(samePixels(*a, *b));
    }
}
