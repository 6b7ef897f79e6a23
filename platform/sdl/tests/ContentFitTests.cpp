#include "platform/sdl/ContentFit.h"

#include <gtest/gtest.h>

using namespace morvelt;

TEST(ContentFit, ScalesToFitAtTheContentsAspectAndCentres)
{
    struct Case {
        Size content, target;
        double scale;
        Rect rect;
    } cases[] = {
        {{1024, 768}, {1024, 768}, 1, {0, 0, 1024, 768}}, // exact
        {{1024, 768}, {2048, 1536}, 2, {0, 0, 2048, 1536}}, // HiDPI output
        {{320, 480}, {640, 240}, 0.5, {240, 0, 160, 240}}, // bars left and right
        {{1024, 768}, {1024, 1000}, 1, {0, 116, 1024, 768}}, // bars above and below
        {{768, 1024}, {800, 600}, 0.5859375, {175, 0, 450, 600}},
        {{320, 480}, {321, 480}, 1, {0, 0, 320, 480}}, // half a unit of bar rounds down
    };
    for (const auto& c : cases) {
        const ContentFit fit = ContentFit::of(c.content, c.target);
        EXPECT_DOUBLE_EQ(c.scale, fit.scale) << c.content << " in " << c.target;
        EXPECT_EQ(c.rect, fit.rect) << c.content << " in " << c.target;
    }
}

TEST(ContentFit, TheWindowTakesTheScaleOrLessToFitTheDisplay)
{
    struct Case {
        Size content;
        double scale;
        Size available, expected;
    } cases[] = {
        {{1024, 768}, 1, {1920, 1050}, {1024, 768}}, // fits: never enlarged
        {{768, 1024}, 1, {1366, 728}, {546, 728}}, // a turned iPad on a laptop
        {{1024, 768}, 1, {1280, 690}, {920, 690}},
        {{480, 320}, 2, {1920, 1050}, {960, 640}}, // keeps an enlarged scale when turned
        {{480, 320}, 2, {800, 1000}, {800, 533}},
        {{320, 480}, 1, {0, 0}, {1, 1}}, // never empty
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, windowSizeFitting(c.content, c.scale, c.available)) << c.content << " in " << c.available;
}
