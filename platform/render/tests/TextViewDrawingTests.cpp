#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextMetrics.h"
#include "platform/render/Renderer.h"
#include "platform/ui/TextView.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/screens/ScreenTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace morvelt;

namespace {

// True when the two pictures agree on the rows and columns they share.
bool sameOverlap(const Bitmap& a, const Bitmap& b)
{
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    for (int y = 0; y < h; ++y) {
        const unsigned char* ra =
            cairo_image_surface_get_data(a.surface()) + size_t(y) * cairo_image_surface_get_stride(a.surface());
        const unsigned char* rb =
            cairo_image_surface_get_data(b.surface()) + size_t(y) * cairo_image_surface_get_stride(b.surface());
        if (std::memcmp(ra, rb, size_t(w) * 4) != 0) return false;
    }
    return true;
}

std::string numberedLines(size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) text += "Line " + std::to_string(i) + " of the long text file\n";
    return text;
}

std::shared_ptr<TextView> readOnlyView(const Rect& frame, const std::string& text)
{
    auto view = TextView::create(frame);
    view->setEditable(false);
    view->setText(text);
    view->layoutIfNeeded();
    return view;
}

} // namespace

// The layout is made once and kept while only the offset, the height or the colour change; a new text,
// font, width or alignment lays the text out again, and the drawing shows the change.
TEST(TextViewDrawing, LayoutIsKeptUntilTextFontWidthOrAlignmentChange)
{
    const std::string text = "The first paragraph is long enough to wrap at the width of this view.\n"
                             "Second paragraph.\nThird\nFourth\nFifth\nSixth\nSeventh\nEighth\nNinth\nTenth";
    const struct {
        const char* change;
        std::function<void(TextView&)> apply;
        bool relaysOut;
    } cases[] = {
        {"nothing", [](TextView&) {}, false},
        {"offset",
         [](TextView& v) {
             v.setContentOffset({0, 20});
         },
         false},
        {"height",
         [](TextView& v) {
             v.setFrame({0, 0, 200, 90});
         },
         false},
        {"colour", [](TextView& v) { v.setTextColor(Color::rgba(1, 0, 0)); }, false},
        {"text", [](TextView& v) { v.setText("Another text"); }, true},
        {"font", [](TextView& v) { v.setFont(Font::systemFont(16)); }, true},
        {"width",
         [](TextView& v) {
             v.setFrame({0, 0, 150, 120});
         },
         true},
        {"alignment", [](TextView& v) { v.setTextAlignment(TextAlignment::Right); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        auto view = readOnlyView({0, 0, 200, 120}, text);
        auto before = Renderer::snapshot(*view);
        auto layout = view->textLayout();
        ASSERT_TRUE(layout);
        c.apply(*view);
        view->layoutIfNeeded();
        auto after = Renderer::snapshot(*view);
        EXPECT_EQ(c.relaysOut, view->textLayout() != layout);
        const bool sameLook = std::string(c.change) == "nothing" || std::string(c.change) == "height";
        EXPECT_EQ(sameLook, sameOverlap(*before, *after));
        EXPECT_EQ(view->textRect().height() + 2 * TextView::textInset, view->contentSize().height);
    }
}

// A text view scrolled to the middle of a 1 MB text draws just the lines it shows, and the right ones:
// the picture is the one those lines make drawn on their own at their place.
TEST(TextViewDrawing, ScrolledToTheMiddleOfALongTextDrawsTheVisibleLinesOnly)
{
    const Rect frame{0, 0, 320, 240};
    const std::string text = numberedLines(1 << 20);
    auto view = readOnlyView(frame, text);
    auto layout = view->textLayout();
    const double line = layout->height() / layout->lineCount();
    const double offset = std::round(view->contentSize().height / 2);
    view->setContentOffset({0, offset});
    auto drawn = Renderer::snapshot(*view);
    ASSERT_TRUE(Renderer::writePNG(*view, morvelt::testing::snapshotPath("textview-1MB-middle.png")).ok());

    const int first = int(std::floor((offset - TextView::textInset) / line));
    const int last = int(std::ceil((offset + frame.height() - TextView::textInset) / line)) - 1;
    EXPECT_EQ((LineRange{first, last - first + 1}), layout->lastDrawnLines());
    EXPECT_LT(layout->lastDrawnLines().count, 30);

    // The same lines, taken from the text and drawn by themselves.
    size_t begin = 0;
    for (int i = 0; i < first; ++i) begin = text.find('\n', begin) + 1;
    size_t end = begin;
    for (int i = first; i <= last; ++i) end = text.find('\n', end) + 1;
    EXPECT_EQ("Line " + std::to_string(first) + " ", text.substr(begin, 6 + std::to_string(first).size()));
    auto expected = Bitmap::create(int(frame.width()), int(frame.height()));
    {
        GraphicsContext c(*expected);
        c.fillRect(frame, Color::whiteColor());
        const Rect rect = view->textRect();
        c.drawText(text.substr(begin, end - begin - 1),
                   {rect.x(), rect.y() + first * line - offset, rect.width(), TextMetrics::unlimited},
                   view->textStyle());
    }
    EXPECT_TRUE(sameOverlap(*expected, *drawn));
}

// Typing at the end of a long text lays out only the paragraph typed in, and the view grows with it.
TEST(TextViewDrawing, TypingAtTheEndLaysOutTheLastParagraphOnly)
{
    Driver driver;
    auto view = TextView::create({0, 0, 200, 100});
    view->setText(numberedLines(20000));
    driver.window().addSubview(view);
    driver.layout();
    driver.tap(*view);
    ASSERT_TRUE(view->isFirstResponder());
    const double height = view->contentSize().height;
    driver.typeText("A new line long enough to wrap twice in a view this narrow, or more");
    driver.layout();
    EXPECT_EQ(1, view->textLayout()->paragraphsLaidOut());
    EXPECT_GT(view->contentSize().height, height);
    EXPECT_EQ(TextBlockLayout(view->text(), view->textStyle(), view->textRect().width()).height(),
              view->textLayout()->height());
}
