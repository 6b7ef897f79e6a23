/*
 * Checks ActivityIndicatorView's turning on the driver's clock. The phase advances one spoke per
 * stepInterval while animating, wraps after twelve, and asks for one redraw per step. It pauses
 * while the wheel is hidden or out of a window. The fixture puts the wheel inside a holder view
 * attached to the driver's window.
 */
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

class ActivityIndicatorTest : public ::testing::Test {
protected:
    Driver driver;
    // The holder sits between window and wheel, so removing it takes the wheel out of the window.
    std::shared_ptr<View> holder = View::create({0, 0, 100, 100});
    std::shared_ptr<ActivityIndicatorView> wheel =
        ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);

    void SetUp() override
    {
        driver.window().addSubview(holder);
        holder->addSubview(wheel);
    }
    // Phase after `steps` more steps of the clock.
    int phaseAfter(int steps)
    {
        driver.advance(steps * ActivityIndicatorView::stepInterval);
        return wheel->phase();
    }
};

TEST_F(ActivityIndicatorTest, TurnsOneSpokeAStepWhileAnimatingAndRedrawsEachStep)
{
    EXPECT_EQ(0, phaseAfter(3)); // not animating: still
    EXPECT_FALSE(wheel->isTurning());

    wheel->startAnimating();
    EXPECT_TRUE(wheel->isTurning());
    EXPECT_EQ(1, phaseAfter(1));
    for (int expected = 2; expected <= 4; ++expected) {
        const uint64_t before = DisplayScheduler::changeCount();
        EXPECT_EQ(expected, phaseAfter(1));
        EXPECT_EQ(before + 1, DisplayScheduler::changeCount()) << "each step redraws the window";
    }
    // From phase 4, eleven more steps give 15, and 15 mod 12 is 3.
    EXPECT_EQ(3, phaseAfter(11)) << "wraps after twelve spokes";

    wheel->stopAnimating();
    EXPECT_FALSE(wheel->isTurning());
    // Runs the pending redraw from stopping, so the count below starts after it.
    driver.advance(0); // the redraw that hides it
    const uint64_t stopped = DisplayScheduler::changeCount();
    EXPECT_EQ(3, phaseAfter(5));
    EXPECT_EQ(stopped, DisplayScheduler::changeCount()) << "a stopped wheel asks for no redraws";
}

TEST_F(ActivityIndicatorTest, StopsWhileHiddenOrOutOfAWindowAndResumesAfter)
{
    // Stopping no longer hides the wheel, so only the explicit setHidden calls below hide it.
    wheel->setHidesWhenStopped(false);
    wheel->startAnimating();
    EXPECT_EQ(2, phaseAfter(2));

    wheel->setHidden(true);
    EXPECT_FALSE(wheel->isTurning());
    EXPECT_EQ(2, phaseAfter(4));
    wheel->setHidden(false);
    // The phase resumes from 2 rather than catching up on the steps spent hidden.
    EXPECT_EQ(3, phaseAfter(1));

    holder->removeFromSuperview(); // the wheel leaves the window with its superview
    EXPECT_FALSE(wheel->isTurning());
    EXPECT_EQ(3, phaseAfter(4));
    driver.window().addSubview(holder);
    EXPECT_TRUE(wheel->isTurning());
    EXPECT_EQ(4, phaseAfter(1));
}

} // namespace
} // namespace morvelt
