/*
 * Draws into small bitmaps through a GraphicsContext and reads pixels back to check fills,
 * strokes, clips, paths and arcs, gradients, alpha and transparency layers, bitmap drawing and
 * text layout. draw creates a bitmap, hands a context on it to a lambda and returns the bitmap;
 * quadrants builds a four-colour source for the bitmap tests; inkColumns finds where text left
 * ink. Pixels are read as rrggbbaa text or "clear" through hexAt, or compared with near.
 */
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextMetrics.h"
#include "platform/graphics/tests/PixelText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace morvelt;
using morvelt::testing::hexAt;
using morvelt::testing::near;

namespace {

// The context is a local, destroyed before the caller reads the bitmap.
std::shared_ptr<Bitmap> draw(int w, int h, const std::function<void(GraphicsContext&)>& f)
{
    auto bitmap = Bitmap::create(w, h);
    GraphicsContext context(*bitmap);
    f(context);
    return bitmap;
}

// A bitmap of four solid quadrants: red, green / blue, white.
std::shared_ptr<Bitmap> quadrants(int side)
{
    return draw(side, side, [&](GraphicsContext& c) {
        // Each quadrant is side / 2 wide: 2 x 2 pixels for the 4 x 4 source.
        double h = side / 2.0;
        c.fillRect({0, 0, h, h}, Color::rgba(1, 0, 0));
        c.fillRect({h, 0, h, h}, Color::rgba(0, 1, 0));
        c.fillRect({0, h, h, h}, Color::rgba(0, 0, 1));
        c.fillRect({h, h, h, h}, Color::rgba(1, 1, 1));
    });
}

// Columns holding any pixel with some opacity, as [first, last]; {-1, -1} when none.
std::pair<int, int> inkColumns(const Bitmap& b)
{
    // Walks column by column and stops at a column's first pixel over 0.2 alpha; `last` is
    // overwritten by each later inked column.
    int first = -1, last = -1;
    for (int x = 0; x < b.width(); ++x)
        for (int y = 0; y < b.height(); ++y)
            if (b.pixel(x, y).a > 0.2) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

TEST(GraphicsContext, FillsStrokesAndClipsRectangles)
{
    auto b = draw(20, 20, [](GraphicsContext& c) {
        c.setFillColor(Color::rgba(1, 0, 0));
        c.fillRect({0, 0, 10, 10});
        c.save();
        c.clipToRect({10, 0, 10, 10});
        c.fillRect({0, 0, 20, 20}, Color::rgba(0, 0, 1)); // only the clipped quarter
        c.restore();
        c.setStrokeColor(Color::rgba(0, 1, 0));
        c.setLineWidth(2);
        c.strokeRect({5, 15, 10, 4}); // 2-pt edges centred on the rectangle's outline
        c.fillRect({0, 19, 1, 1}, Color::rgba(1, 1, 1, 0.5));
    });
    EXPECT_EQ("ff0000ff", hexAt(*b, 2, 2));
    EXPECT_EQ("0000ffff", hexAt(*b, 15, 5));
    EXPECT_EQ("clear", hexAt(*b, 2, 12)) << "the clip ended with restore";
    // The 2-point edge centred on x = 5 covers x 4 to 6, and y 14 to 20 spans the rectangle's
    // height plus half the line width.
    EXPECT_EQ("00ff00ff", hexAt(*b, 5, 17)) << "left edge of the stroke";
    // The stroke's inner side runs at x 6 to 14 and y 16 to 18, so (10, 17) is inside it and
    // untouched.
    EXPECT_EQ("clear", hexAt(*b, 10, 17)) << "inside the stroked rectangle";
    EXPECT_EQ("ffffff80", hexAt(*b, 0, 19));
}

TEST(GraphicsContext, RoundedPathFillsItsInsideAndLeavesTheCornersClear)
{
    // The quick message's box: arcs of radius 5 through each corner, filled then stroked.
    auto b = draw(40, 30, [](GraphicsContext& c) {
        const double x = 0, y = 0, w = 39, h = 29, r = 5;
        c.beginPath();
        // Starts at (0, 24), where the last arc's tangent on the left edge ends, so the outline
        // closes without an extra segment.
        c.moveTo(x, y + h - r);
        c.addArcToPoint(x, y, x + w, y, r);
        c.addArcToPoint(x + w, y, x + w, y + h, r);
        c.addArcToPoint(x + w, y + h, x, y + h, r);
        c.addArcToPoint(x, y + h, x, y, r);
        c.closePath();
        c.setFillColor(Color::rgba(0, 0, 0, 0.5));
        c.setStrokeColor(Color::rgba(1, 1, 1, 0.25));
        c.fillAndStrokePath();
    });
    // The centre has only the half-black fill.
    EXPECT_EQ("00000080", hexAt(*b, 20, 15));
    // Each corner pixel lies outside its radius-5 arc.
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}})
        EXPECT_EQ("clear", hexAt(*b, x, y)) << x << "," << y;
    // On the straight top edge the stroke (white at 0.25 over the half-black fill) shows.
    Color edge = b->pixel(20, 0);
    EXPECT_GT(edge.a, 0.2);
    EXPECT_GT(edge.r, 0.05);
}

TEST(GraphicsContext, ArcsTurnTheWayTheyAreAsked)
{
    // A half disc from angle 0 to pi: clockwise on screen sweeps through +y (the lower half).
    for (bool clockwise : {true, false}) {
        auto b = draw(20, 20, [&](GraphicsContext& c) {
            c.beginPath();
            c.moveTo(10, 10);
            c.addArc(10, 10, 8, 0, M_PI, clockwise);
            c.closePath();
            c.fillPath();
        });
        // (10, 15) is 5 below the centre and (10, 5) 5 above; the unset fill colour draws opaque
        // black.
        EXPECT_EQ(clockwise ? "000000ff" : "clear", hexAt(*b, 10, 15)) << clockwise;
        EXPECT_EQ(clockwise ? "clear" : "000000ff", hexAt(*b, 10, 5)) << clockwise;
    }
}

TEST(GraphicsContext, LinearGradientRunsBetweenItsEndsOnly)
{
    // The divider's gradient, across a 20-point-wide strip; nothing beyond its ends unless extended.
    std::vector<GradientStop> stops{{0, Color::white(0.988)}, {1, Color::white(0.875)}};
    auto b = draw(40, 4, [&](GraphicsContext& c) { c.drawLinearGradient(stops, {10, 2}, {30, 2}); });
    // The gradient runs from x = 10 to 30: pixel 10 takes the first stop, pixel 29 the last and
    // pixel 20 the middle.
    EXPECT_TRUE(near(*b, 10, 1, Color::white(0.988)));
    EXPECT_TRUE(near(*b, 29, 1, Color::white(0.875)));
    EXPECT_TRUE(near(*b, 20, 1, Color::white((0.988 + 0.875) / 2)));
    EXPECT_EQ("clear", hexAt(*b, 5, 1));
    EXPECT_EQ("clear", hexAt(*b, 35, 1));

    // Extended before its start only: x = 2 takes the first stop's colour while x = 35 stays
    // clear.
    auto before = draw(40, 4, [&](GraphicsContext& c) { c.drawLinearGradient(stops, {10, 2}, {30, 2}, true, false); });
    EXPECT_TRUE(near(*before, 2, 1, Color::white(0.988)));
    EXPECT_EQ("clear", hexAt(*before, 35, 1));
}

TEST(GraphicsContext, AlphaAndTransparencyLayers)
{
    auto b = draw(20, 10, [](GraphicsContext& c) {
        c.save();
        // Inside save and restore, so the layer below draws at full alpha until it is composited.
        c.setAlpha(0.5);
        c.fillRect({0, 0, 10, 10}, Color::rgba(1, 0, 0));
        c.restore();
        // Two overlapping opaque squares in a half-transparent layer: the overlap is not darker.
        c.beginTransparencyLayer();
        c.fillRect({10, 0, 6, 10}, Color::rgba(0, 0, 1));
        c.fillRect({13, 0, 7, 10}, Color::rgba(0, 0, 1));
        // The layer is composited once at 0.5, so the overlap at x 13 to 16 reads the same as a
        // single square.
        c.endTransparencyLayer(0.5);
    });
    EXPECT_EQ("ff000080", hexAt(*b, 5, 5));
    EXPECT_EQ("0000ff80", hexAt(*b, 11, 5));
    EXPECT_EQ("0000ff80", hexAt(*b, 14, 5));
}

TEST(GraphicsContext, DrawsBitmapsScaledStretchedAndTiled)
{
    auto source = quadrants(4);
    // Scaled: each quadrant covers a quarter of the target.
    auto scaled = draw(40, 40, [&](GraphicsContext& c) {
        // Without interpolation each source pixel becomes a solid 10 x 10 block.
        c.drawBitmap(*source, {0, 0, 40, 40}, InterpolationQuality::None);
    });
    EXPECT_EQ("ff0000ff", hexAt(*scaled, 5, 5));
    EXPECT_EQ("ffffffff", hexAt(*scaled, 35, 35));

    // Nine-slice with caps of 1 pixel on a 4x4 picture: corners stay 1 point, the middle stretches.
    auto ninePatch = draw(4, 4, [](GraphicsContext& c) {
        c.fillRect({0, 0, 4, 4}, Color::rgba(0, 1, 0));
        // Green border, blue 2 x 2 middle and a red top-left corner pixel.
        c.fillRect({1, 1, 2, 2}, Color::rgba(0, 0, 1));
        c.fillRect({0, 0, 1, 1}, Color::rgba(1, 0, 0));
    });
    auto stretched = draw(60, 30, [&](GraphicsContext& c) {
        // Caps of 1 on every side: corners stay 1 x 1, edges stretch one way and the middle both
        // ways.
        c.drawBitmap(*ninePatch, {0, 0, 60, 30}, EdgeInsets{1, 1, 1, 1});
    });
    EXPECT_EQ("ff0000ff", hexAt(*stretched, 0, 0));
    EXPECT_EQ("00ff00ff", hexAt(*stretched, 30, 0)) << "top edge stays one point high";
    EXPECT_EQ("00ff00ff", hexAt(*stretched, 59, 15));
    EXPECT_EQ("0000ffff", hexAt(*stretched, 30, 15));
    // A plain 15 x 7.5 scale would have made the red corner cover (2, 2).
    EXPECT_EQ("0000ffff", hexAt(*stretched, 2, 2)) << "a plain scale would have spread the red corner here";

    // Tiled, by drawing and by a pattern colour.
    auto tiled = draw(8, 8, [&](GraphicsContext& c) { c.drawTiledBitmap(*source, {0, 0, 8, 8}); });
    EXPECT_EQ("ff0000ff", hexAt(*tiled, 4, 4));
    EXPECT_EQ("ffffffff", hexAt(*tiled, 7, 7));
    auto patterned = draw(8, 8, [&](GraphicsContext& c) { c.fillRect({0, 0, 8, 8}, Color::withPattern(source)); });
    // (4, 6) is (0, 2) within its tile, the blue quadrant.
    EXPECT_EQ("0000ffff", hexAt(*patterned, 4, 6));
}

TEST(GraphicsContext, TextIsAlignedWithinItsRectangle)
{
    TextStyle style;
    style.font = Font::systemFont(14);
    // Changes the shared style's alignment and returns the inked columns of "Edit" drawn across
    // 200 points.
    auto ink = [&](TextAlignment a) {
        style.alignment = a;
        auto b = draw(200, 20, [&](GraphicsContext& c) { c.drawText("Edit", {0, 0, 200, 20}, style); });
        return inkColumns(*b);
    };
    auto left = ink(TextAlignment::Left), centre = ink(TextAlignment::Center), right = ink(TextAlignment::Right);
    ASSERT_GE(left.first, 0);
    EXPECT_LT(left.first, 5);
    EXPECT_GT(right.second, 194);
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 100, 4);
    // The ink's width matches across alignments, so only its position moved.
    EXPECT_NEAR(right.second - right.first, left.second - left.first, 2);
}

TEST(GraphicsContext, LongTextStaysInsideItsRectangleForEveryBreakMode)
{
    const std::string text = "An unusually long file name that cannot fit.zip";
    // The text is far wider than 100 points, so each mode must cut, truncate or wrap it between x
    // = 20 and 120.
    for (LineBreakMode mode : {LineBreakMode::TailTruncation, LineBreakMode::MiddleTruncation,
                               LineBreakMode::HeadTruncation, LineBreakMode::Clip, LineBreakMode::WordWrap}) {
        TextStyle style;
        style.font = Font::systemFont(14);
        style.lineBreakMode = mode;
        auto b = draw(200, 40, [&](GraphicsContext& c) { c.drawText(text, {20, 0, 100, 40}, style); });
        auto [first, last] = inkColumns(*b);
        EXPECT_GE(first, 20) << int(mode);
        EXPECT_LT(last, 120) << int(mode);
        EXPECT_GT(last, 100) << int(mode) << ": the line fills the width";
    }
}

TEST(GraphicsContext, TextColourIsUsed)
{
    TextStyle style;
    style.font = Font::boldSystemFont(30);
    style.color = Color::rgba(0, 0, 1);
    auto b = draw(60, 40, [&](GraphicsContext& c) { c.drawText("I", {0, 0, 60, 40}, style); });
    int blue = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            Color p = b->pixel(x, y);
            // Only nearly opaque pixels count, so anti-aliased edges may blend; every one of them
            // must be pure blue.
            if (p.a > 0.9) (p.b > 0.9 && p.r < 0.1 && p.g < 0.1 ? blue : other)++;
        }
    EXPECT_GT(blue, 20);
    EXPECT_EQ(0, other);
}
