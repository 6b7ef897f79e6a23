/*
 * Tests for block animation and views' drawn values. A change inside a block sets the model value
 * at once, while presentationFrame, presentationBounds and presentationAlpha move from the drawn
 * value to it over the main run loop's clock. Completions and did-stop handlers fire at the
 * block's end. The tests cover curves, delays, nested and named blocks, and redraw requests. Time
 * moves only through RunLoop::main().advance, and every test resets the run loop before and after.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace morvelt {
namespace {

class AnimationTest : public ::testing::Test {
protected:
    // Resetting on both sides stops timers or completions left by one test from firing in the
    // next.
    void SetUp() override { RunLoop::main().resetForTesting(); }
    void TearDown() override { RunLoop::main().resetForTesting(); }
};

// Short renderings of drawn values, rounded to what a pixel can show.
std::string str(double v)
{
    char text[32];
    // %.4g keeps four significant digits, so values such as 12.5 or 0.75 compare as strings and
    // tiny floating errors do not show.
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

std::string str(const Rect& r)
{
    return "{" + str(r.x()) + "," + str(r.y()) + "," + str(r.width()) + "," + str(r.height()) + "}";
}

TEST_F(AnimationTest, ModelChangesAtOnceAndCompletionFiresOnceAtTheClockTime)
{
    auto view = View::create({0, 0, 10, 10});
    int completions = 0;
    double firedAt = -1;
    Animation::animate(
        0.25,
        [&] {
            view->setFrame({100, 0, 10, 10});
        },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            ++completions;
            firedAt = RunLoop::main().now();
        });
    EXPECT_EQ(100, view->frame().x());
    EXPECT_EQ(0, completions);
    // At 0.2 the block is not yet over; the extra 0.05 reaches its end at 0.25, and then the
    // completion runs.
    RunLoop::main().advance(0.2);
    EXPECT_EQ(0, completions);
    RunLoop::main().advance(0.05);
    EXPECT_EQ(1, completions);
    EXPECT_DOUBLE_EQ(0.25, firedAt);
    // A long advance afterwards shows the completion fires exactly once.
    RunLoop::main().advance(5);
    EXPECT_EQ(1, completions);
}

TEST_F(AnimationTest, DelayAddsToTheDurationAndZeroDurationCompletesOnALaterTurn)
{
    std::vector<std::string> order;
    // A duration of 0.5 after a delay of 0.25 ends at 0.75.
    Animation::animate(
        0.5, 0.25, [] {}, [&](bool) { order.push_back("delayed"); });
    Animation::animate(
        0, [] {}, [&](bool) { order.push_back("immediate"); });
    EXPECT_TRUE(order.empty());
    // Even a zero-duration completion waits for a run loop turn, and advance(0) supplies it.
    RunLoop::main().advance(0);
    EXPECT_EQ(std::vector<std::string>{"immediate"}, order);
    // At 0.7 the delayed block is still running; the next 0.05 reaches 0.75.
    RunLoop::main().advance(0.7);
    EXPECT_EQ(1u, order.size());
    RunLoop::main().advance(0.05);
    EXPECT_EQ((std::vector<std::string>{"immediate", "delayed"}), order);
}

TEST_F(AnimationTest, NamedAnimationCallsDidStopWithItsNameAndALaterAnimationDoesNotCancelIt)
{
    auto view = View::create({0, 0, 10, 10});
    std::vector<std::string> stopped;
    Animation::beginAnimations("anim");
    Animation::setAnimationDuration(1.0);
    Animation::setAnimationDidStop([&](const std::string& name, bool finished) {
        EXPECT_TRUE(finished);
        stopped.push_back(name);
    });
    view->setAlpha(0);
    EXPECT_TRUE(Animation::isAnimating());
    EXPECT_DOUBLE_EQ(1.0, Animation::currentDuration());
    Animation::commitAnimations();
    EXPECT_FALSE(Animation::isAnimating());
    EXPECT_EQ(0, view->alpha());

    RunLoop::main().advance(0.5);
    // The second block re-animates alpha half way through the first, but the first still reports
    // finished at its own end (1.0), and the second ends at 1.5.
    Animation::beginAnimations("anim1"); // the same property again, half way through
    Animation::setAnimationDuration(1.0);
    Animation::setAnimationDidStop([&](const std::string& name, bool) { stopped.push_back(name); });
    view->setAlpha(1);
    Animation::commitAnimations();

    RunLoop::main().advance(0.5);
    EXPECT_EQ(std::vector<std::string>{"anim"}, stopped);
    RunLoop::main().advance(0.5);
    EXPECT_EQ((std::vector<std::string>{"anim", "anim1"}), stopped);
}

TEST_F(AnimationTest, NestedBlocksStartWithTheOuterTiming)
{
    double inner = 0;
    Animation::beginAnimations("outer");
    Animation::setAnimationDuration(0.7);
    Animation::beginAnimations("inner");
    // Read before any setter, so the inner block shows the 0.7 it inherited.
    inner = Animation::currentDuration();
    Animation::commitAnimations();
    Animation::commitAnimations();
    EXPECT_DOUBLE_EQ(0.7, inner);
}

TEST_F(AnimationTest, DrawnValuesMoveOverTheAnimationWhileTheModelHoldsTheEndValue)
{
    struct Case {
        const char* name;
        double duration;
        std::function<void(View&)> change;
        std::function<std::string(const View&)> model, drawn;
        const char *before, *middle, *after;
    };
    const auto frame = [](const View& v) { return str(v.frame()); };
    const auto drawnFrame = [](const View& v) { return str(v.presentationFrame()); };
    const auto bounds = [](const View& v) { return str(v.bounds()); };
    const auto drawnBounds = [](const View& v) { return str(v.presentationBounds()); };
    const auto alpha = [](const View& v) { return str(v.alpha()); };
    const auto drawnAlpha = [](const View& v) { return str(v.presentationAlpha()); };
    // Half of the time is half of the way: the default curve is symmetric.
    for (const Case& c : std::vector<Case>{
             {"fade in", 0.5, [](View& v) { v.setAlpha(1); }, alpha, drawnAlpha, "0", "0.5", "1"},
             {"slide", 1.0,
              [](View& v) {
                  v.setFrame({100, 40, 10, 10});
              },
              frame, drawnFrame, "{0,0,10,10}", "{50,20,10,10}", "{100,40,10,10}"},
             {"grow about the centre", 1.0,
              [](View& v) {
                  // The centre stays at (5, 5): 30 x 50 gives {-10,-20}, and half way, at 20 x 30,
                  // the frame is {-5,-10,20,30}.
                  v.setBounds({0, 0, 30, 50});
              },
              frame, drawnFrame, "{0,0,10,10}", "{-5,-10,20,30}", "{-10,-20,30,50}"},
             {"move the centre", 1.0,
              [](View& v) {
                  // A 10 x 10 view centred at (25, 45) has origin {20,40}; half way the origin is
                  // {10,20}.
                  v.setCenter({25, 45});
              },
              frame, drawnFrame, "{0,0,10,10}", "{10,20,10,10}", "{20,40,10,10}"},
             {"scroll", 1.0,
              [](View& v) {
                  // Only the bounds origin moves, which scrolls the content; half way its y is
                  // 100.
                  v.setBounds({0, 200, 10, 10});
              },
              bounds, drawnBounds, "{0,0,10,10}", "{0,100,10,10}", "{0,200,10,10}"},
         }) {
        // Each case gets a fresh clock starting at 0.
        RunLoop::main().resetForTesting();
        auto view = View::create({0, 0, 10, 10});
        // Set outside an animation, so alpha 0 is both model and drawn, and the fade starts from
        // 0.
        view->setAlpha(0);
        Animation::animate(c.duration, [&] { c.change(*view); });
        EXPECT_EQ(c.after, c.model(*view)) << c.name << ": the model takes the end value at once";
        EXPECT_EQ(c.before, c.drawn(*view)) << c.name;
        RunLoop::main().advance(c.duration / 2);
        EXPECT_EQ(c.middle, c.drawn(*view)) << c.name;
        EXPECT_EQ(c.after, c.model(*view)) << c.name;
        RunLoop::main().advance(c.duration / 2);
        EXPECT_EQ(c.after, c.drawn(*view)) << c.name;
    }
}

TEST_F(AnimationTest, CurvesShapeTheWayFromStartToEnd)
{
    struct Case {
        AnimationCurve curve;
        double quarter, half, threeQuarters; // the platform's cubic timing functions at 1/4, 1/2, 3/4
    };
    for (const Case& c : std::vector<Case>{
             {AnimationCurve::EaseInOut, 0.1292, 0.5, 0.8708},
             {AnimationCurve::EaseIn, 0.0935, 0.3154, 0.6219},
             {AnimationCurve::EaseOut, 0.3781, 0.6846, 0.9065},
             {AnimationCurve::Linear, 0.25, 0.5, 0.75},
         }) {
        const int curve = int(c.curve);
        EXPECT_EQ(0, curveProgress(c.curve, 0)) << curve;
        EXPECT_NEAR(c.quarter, curveProgress(c.curve, 0.25), 1e-4) << curve;
        EXPECT_NEAR(c.half, curveProgress(c.curve, 0.5), 1e-4) << curve;
        EXPECT_NEAR(c.threeQuarters, curveProgress(c.curve, 0.75), 1e-4) << curve;
        EXPECT_EQ(1, curveProgress(c.curve, 1)) << curve;
        double previous = 0;
        // Progress must never go down over 100 evenly spaced samples.
        for (int step = 1; step <= 100; ++step) {
            const double p = curveProgress(c.curve, step / 100.0);
            EXPECT_GE(p, previous) << curve << " at " << step;
            previous = p;
        }

        // Both forms of animation draw with the curve they are given.
        RunLoop::main().resetForTesting();
        auto a = View::create({0, 0, 10, 10});
        auto b = View::create({0, 0, 10, 10});
        // The four-argument animate (duration, delay, curve, block) and begin/commit must both
        // draw 100 x the quarter value at 0.25.
        Animation::animate(1.0, 0, c.curve, [&] { a->setFrame({100, 0, 10, 10}); });
        Animation::beginAnimations("curve");
        Animation::setAnimationCurve(c.curve);
        Animation::setAnimationDuration(1.0);
        b->setFrame({100, 0, 10, 10});
        Animation::commitAnimations();
        RunLoop::main().advance(0.25);
        EXPECT_NEAR(100 * c.quarter, a->presentationFrame().x(), 0.01) << curve;
        EXPECT_NEAR(100 * c.quarter, b->presentationFrame().x(), 0.01) << curve;
    }
}

TEST_F(AnimationTest, ANewChangeStartsFromWhereTheViewIsDrawn)
{
    auto view = View::create({0, 0, 10, 10});
    Animation::animate(1.0, 0, AnimationCurve::Linear, [&] { view->setFrame({100, 0, 10, 10}); });
    RunLoop::main().advance(0.25);
    EXPECT_EQ("{25,0,10,10}", str(view->presentationFrame()));

    // The new transition starts from the drawn 25, not the old start 0; linear over 1 s, half way
    // gives 25 - 25 x 0.5 = 12.5.
    Animation::animate(1.0, 0, AnimationCurve::Linear, [&] { view->setFrame({0, 0, 10, 10}); });
    EXPECT_EQ("{25,0,10,10}", str(view->presentationFrame())) << "no jump when the second animation starts";
    RunLoop::main().advance(0.5);
    EXPECT_EQ("{12.5,0,10,10}", str(view->presentationFrame()));

    // A change outside an animation is drawn at once.
    view->setFrame({60, 0, 10, 10});
    // Drawn at once, and the next advance shows no earlier transition taking over.
    EXPECT_EQ("{60,0,10,10}", str(view->presentationFrame()));
    RunLoop::main().advance(0.25);
    EXPECT_EQ("{60,0,10,10}", str(view->presentationFrame()));
}

TEST_F(AnimationTest, TimingSetLaterInTheBlockAppliesAndADelayHoldsTheOldValue)
{
    auto view = View::create({0, 0, 10, 10});
    Animation::beginAnimations("late timing");
    view->setAlpha(0);
    // Timing set after the change in the block still applies, because the block's changes share
    // one timing that is read at commit.
    Animation::setAnimationDuration(1.0);
    Animation::setAnimationDelay(0.5);
    Animation::setAnimationCurve(AnimationCurve::Linear);
    EXPECT_EQ("1", str(view->presentationAlpha())) << "nothing moves before the commit";
    Animation::commitAnimations();
    // 0.4 is before the 0.5 delay, so the drawn alpha stays 1; at 0.75 linear progress is 0.25,
    // giving 0.75; by 1.5 the drawn alpha is 0.
    RunLoop::main().advance(0.4);
    EXPECT_EQ("1", str(view->presentationAlpha()));
    RunLoop::main().advance(0.35);
    EXPECT_EQ("0.75", str(view->presentationAlpha()));
    RunLoop::main().advance(0.75);
    EXPECT_EQ("0", str(view->presentationAlpha()));
}

TEST_F(AnimationTest, AutoresizedSubviewsMoveWithTheirSuperview)
{
    auto parent = View::create({0, 0, 100, 100});
    auto stretching = View::create({10, 10, 80, 20});
    stretching->setAutoresizingMask(Autoresizing::FlexibleWidth);
    auto pinned = View::create({70, 60, 20, 20});
    pinned->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin);
    parent->addSubview(stretching);
    parent->addSubview(pinned);
    Animation::animate(1.0, [&] { parent->setFrame({0, 0, 200, 300}); });
    RunLoop::main().advance(0.5);
    // Half way the parent has grown by 50 x 100. The stretching view absorbs the 50 in width (80
    // to 130). The pinned view's flexible margins take both: x 70 + 50 = 120 and y 60 + 100 = 160.
    EXPECT_EQ("{0,0,150,200}", str(parent->presentationFrame()));
    EXPECT_EQ("{10,10,130,20}", str(stretching->presentationFrame()));
    EXPECT_EQ("{120,160,20,20}", str(pinned->presentationFrame()));
}

TEST_F(AnimationTest, TheWindowIsRedrawnEveryFrameWhileSomethingMovesAndNotAfter)
{
    auto window = Window::create({0, 0, 100, 100});
    auto view = View::create({0, 0, 10, 10});
    window->addSubview(view);
    // Blocks that move nothing ask for no frames.
    Animation::animate(
        1.0, [] {}, [](bool) {});
    Animation::animate(0, [&] { view->setAlpha(0.5); });
    EXPECT_FALSE(DisplayScheduler::isRequestingFrames());
    // Flushes the zero-duration block's pending turn before the moving blocks start.
    RunLoop::main().advance(0);

    Animation::animate(0.5, [&] { view->setAlpha(0); });
    // A delay of 0.5 plus a duration of 0.25 ends at 0.75, later than the fade's 0.5, so frames
    // must continue until then.
    Animation::animate(0.25, 0.5, [&] { view->setFrame({5, 5, 10, 10}); }); // ends last, at 0.75
    EXPECT_TRUE(DisplayScheduler::isRequestingFrames());
    RunLoop::main().advance(0); // the pass for the changes themselves
    uint64_t frames = 0;
    int marked = 0;
    for (int frame = 0; frame < 45; ++frame) { // 0.75 s
        const auto before = DisplayScheduler::changeCount();
        // Cleared before each frame, so needsDisplay afterwards shows that this frame marked the
        // window itself.
        window->clearNeedsDisplay();
        RunLoop::main().advance(DisplayScheduler::frameInterval);
        frames += DisplayScheduler::changeCount() - before;
        marked += window->needsDisplay();
    }
    EXPECT_EQ(45u, frames) << "one update pass per frame";
    EXPECT_EQ(45, marked) << "the window needs display every frame";
    // Two more frames reach past 0.75, so the last transition has ended and frame requests stop.
    RunLoop::main().advance(2 * DisplayScheduler::frameInterval); // the last frame, at or after the end
    EXPECT_FALSE(DisplayScheduler::isRequestingFrames());
    const auto after = DisplayScheduler::changeCount();
    RunLoop::main().advance(2);
    EXPECT_EQ(after, DisplayScheduler::changeCount()) << "nothing moves: no redraws";
}

} // namespace
} // namespace morvelt
