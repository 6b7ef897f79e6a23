#include "platform/graphics/TextMetrics.h"

#include <gtest/gtest.h>

using namespace morvelt;

TEST(TextMetrics, ShrinkToFitChoosesASmallerSizeForALongTitleOnly)
{
    const Font font = Font::boldSystemFont(25);
    const std::string longTitle = "Drop files here to archive them all at once";
    const double width = 200;
    ASSERT_GT(TextMetrics::sizeOf(longTitle, font).width, width);

    Font fitted = TextMetrics::fontToFit(longTitle, font, width, 8);
    EXPECT_LT(fitted.size, font.size);
    EXPECT_GE(fitted.size, 8);
    EXPECT_TRUE(fitted.bold);
    EXPECT_LE(TextMetrics::sizeOf(longTitle, fitted).width, width);
    // The largest that fits: half a point more no longer fits.
    EXPECT_GT(TextMetrics::sizeOf(longTitle, fitted.withSize(fitted.size + 0.5)).width, width);

    EXPECT_EQ(font, TextMetrics::fontToFit("Copy", font, width, 8)) << "a short title keeps its size";
    EXPECT_EQ(12, TextMetrics::fontToFit(longTitle, font, 20, 12).size) << "never below the minimum";
}

TEST(TextMetrics, LineLimitsAndTruncationBoundTheMeasuredSize)
{
    const std::string text = "Make Action With File and a few more words to wrap over several lines";
    TextStyle style;
    style.font = Font::systemFont(14);
    const double line = TextMetrics::lineHeight(style.font);

    style.numberOfLines = 1;
    style.lineBreakMode = LineBreakMode::TailTruncation;
    Size one = TextMetrics::sizeOf(text, style, 120);
    EXPECT_LE(one.width, 120);
    EXPECT_NEAR(line, one.height, 1);

    style.numberOfLines = 2;
    style.lineBreakMode = LineBreakMode::WordWrap;
    Size two = TextMetrics::sizeOf(text, style, 120);
    EXPECT_LE(two.width, 120);
    EXPECT_NEAR(2 * line, two.height, 2);

    style.numberOfLines = 0; // as many as the height holds
    Size fitting = TextMetrics::sizeOf(text, style, 120, 3.5 * line);
    EXPECT_NEAR(3 * line, fitting.height, 2);
    Size all = TextMetrics::sizeOf(text, style, 120);
    EXPECT_GT(all.height, fitting.height);
}
