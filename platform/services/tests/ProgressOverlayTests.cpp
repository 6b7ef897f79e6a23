/*
 * Tests the progress overlay through a simulated window driver. The fixture adds the overlay first
 * and a touch-counting screen above it. The tests check that showing brings the overlay to the
 * front and takes every tap, and that hiding gives touches back at the start of its fade but hides
 * the overlay only when the fade ends. They also check that a show during a fade outlasts that
 * fade, and that the box draws with clear corners.
 */
#include "platform/graphics/tests/PixelText.h"
#include "platform/render/Renderer.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

// Counts touchesBegan calls, so a test can tell whether a tap got past the overlay to the screen
// beneath.
struct Counter : View {
    using View::View;
    int touches = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++touches; }
};

class ProgressOverlayTest : public ::testing::Test {
protected:
    Driver driver;
    std::shared_ptr<ProgressOverlay> overlay = ProgressOverlay::create(driver.window().bounds());
    std::shared_ptr<Counter> screen = View::make<Counter>(Rect{0, 20, 768, 1004});

    void SetUp() override
    {
        // Added first, so it starts behind the screen; the show in the first test must then bring
        // it to the front.
        driver.window().addSubview(overlay); // made at launch, before the screens
        driver.window().addSubview(screen);
    }
};

TEST_F(ProgressOverlayTest, CoversTheWindowAndTakesEveryTouchWhileShowing)
{
    driver.tap({100, 100});
    EXPECT_EQ(1, screen->touches);
    EXPECT_FALSE(overlay->isShowing());

    overlay->show(true);
    EXPECT_TRUE(overlay->isShowing()); // on at the start of the show
    EXPECT_EQ(overlay, driver.window().subviews().back());
    overlay->setLabelText("Loading");
    // Taps near the top-left and near the bottom-right both land on the overlay, so the screen's
    // count stays at 1.
    driver.tap({100, 100});
    driver.tap({700, 1000});
    EXPECT_EQ(1, screen->touches);
    EXPECT_EQ("Loading", overlay->label()->text());
    // Compares centres in window coordinates, so the box must sit in the middle of the window.
    EXPECT_EQ(driver.window().bounds().center(), driver.frameInWindow(*overlay->box()).center());

    overlay->setLabelText("UnZIP"); // changeable while showing
    EXPECT_EQ("UnZIP", overlay->labelText());

    overlay->hide(true);
    EXPECT_FALSE(overlay->isShowing()); // off at the start of the hide
    driver.tap({100, 100}); // the fading overlay no longer takes touches
    EXPECT_EQ(2, screen->touches);
    // Touches were released when the hide began, but isHidden turns true only after a full
    // animationDuration.
    driver.advance(ProgressOverlay::animationDuration);
    EXPECT_TRUE(overlay->isHidden());

    driver.setOrientation(Orientation::LandscapeRight);
    // After rotation, the overlay's frame must still equal the window's new bounds.
    EXPECT_EQ(driver.window().bounds(), overlay->frame());
}

TEST_F(ProgressOverlayTest, AShowDuringTheFadeOutIsNotUndoneByIt)
{
    overlay->show(true);
    driver.advance(1);
    overlay->hide(true);
    // The second show comes halfway through the fade-out; advancing a full duration then takes the
    // clock past the moment that fade would have ended.
    driver.advance(ProgressOverlay::animationDuration / 2);
    overlay->show(true);
    driver.advance(ProgressOverlay::animationDuration);
    EXPECT_TRUE(overlay->isShowing());
    EXPECT_FALSE(overlay->isHidden());
    driver.tap({100, 100});
    EXPECT_EQ(0, screen->touches);

    // A hide without animation hides at once, with no time advanced.
    overlay->hide(false);
    EXPECT_TRUE(overlay->isHidden());
    driver.tap({100, 100});
    EXPECT_EQ(1, screen->touches);
}

TEST_F(ProgressOverlayTest, TheBoxHasRoundedCorners)
{
    overlay->setLabelText("Loading");
    overlay->show(false);
    driver.advance(0);
    auto image = Renderer::snapshot(*overlay->box());
    const int w = int(overlay->box()->bounds().width()), h = int(overlay->box()->bounds().height());
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 40);
    // All four corner pixels must be clear, which only holds if the box's corners are rounded.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ("clear", morvelt::testing::hexAt(*image, x, y)) << x << "," << y;
    EXPECT_EQ("000000cc", morvelt::testing::hexAt(*image, 3, h / 2)); // the box's colour along its edge
    EXPECT_EQ("000000cc", morvelt::testing::hexAt(*image, w / 2, 3));
}

} // namespace
} // namespace morvelt
