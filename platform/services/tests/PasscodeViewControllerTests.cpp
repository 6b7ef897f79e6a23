/*
 * Drives a PasscodeViewController through a test Driver on a phone-sized window and checks what it
 * shows and what it tells its delegate. A Recorder delegate turns each notice into a short log
 * line, can refuse chosen digits and decides whether a completed panel is emptied. PasscodeFixture
 * builds the screen with that delegate, makes it the root and advances the driver one step, so the
 * first panel is already shown. The tests then type, delete, tap and switch panels through the
 * driver or the screen, and compare the log, the dots, the digits and the frames.
 */
#include "platform/services/PasscodePanel.h"
#include "platform/services/PasscodeViewController.h"
#include "platform/services/PasscodeViewControllerDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvelt {
namespace {

// Records the screen's notices as short lines; refuses the digits in `refused`.
struct Recorder : PasscodeViewControllerDelegate {
    void passcodeViewControllerDidShowPanel(PasscodeViewController& vc, PasscodePanel& panel) override
    {
        log.push_back("shown " + std::to_string(panel.tag()));
        // Setting the title from the shown notice lets the first test check that a title set there
        // reaches the title label.
        vc.setTitle("Title");
    }
    bool passcodeViewControllerShouldTakeDigit(PasscodeViewController&, PasscodePanel&, int code, int digit) override
    {
        log.push_back("digit " + std::to_string(code) + "+" + std::to_string(digit));
        // Turns the digit 0 to 9 into its character and refuses the digit when that character
        // appears in `refused`.
        return refused.find(char('0' + digit)) == std::string::npos;
    }
    bool passcodeViewControllerDidComplete(PasscodeViewController&, PasscodePanel& panel, int code) override
    {
        log.push_back("complete " + std::to_string(panel.tag()) + " " + std::to_string(code));
        // This answer decides whether the completed panel is emptied, so a test sets it before
        // typing the last digit.
        return clearOnComplete;
    }
    void passcodeViewControllerDidCancel(PasscodeViewController&) override { log.push_back("cancel"); }

    std::vector<std::string> log;
    std::string refused;
    bool clearOnComplete = false;
};

struct PasscodeFixture {
    explicit PasscodeFixture(DriverOptions options = Driver::phone()) : driver(options)
    {
        screen = PasscodeViewController::create(recorder);
        driver.setRootViewController(screen);
        // One step lets the first panel appear, so its shown notice is logged before any test
        // looks at the log.
        driver.advance(1);
    }
    Driver driver;
    // The default member initializer runs before the constructor body, so `create` receives a live
    // delegate.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<PasscodeViewController> screen;
};

TEST(PasscodeViewController, PanelsCarryTheirTagsAndTheFirstIsShown)
{
    PasscodeFixture f;
    EXPECT_EQ(0, f.screen->panel(0)->tag());
    // Each panel's tag steps down by 320 (0, -320, -640), and asking for a fourth index gives no
    // panel.
    EXPECT_EQ(-320, f.screen->panel(1)->tag());
    EXPECT_EQ(-640, f.screen->panel(2)->tag());
    EXPECT_EQ(nullptr, f.screen->panel(3));
    EXPECT_EQ(std::vector<std::string>{"shown 0"}, f.recorder->log);
    EXPECT_EQ("Title", f.screen->titleLabel()->text());
    EXPECT_TRUE(f.screen->inputField()->isFirstResponder());
    EXPECT_TRUE(f.driver.isOnScreen(*f.screen->panel(0)->titleLabel()));
    EXPECT_TRUE(f.driver.isOnScreen(*f.screen->cancelButton()));
}

TEST(PasscodeViewController, TypedDigitsShowAsDotsAndCompleteAtFour)
{
    PasscodeFixture f;
    f.recorder->log.clear();
    // The letter never reaches the delegate, so these three characters give two digit notices;
    // `code` is the number typed so far, 0 when the 1 arrives.
    f.driver.typeText("0a1");
    EXPECT_EQ("**__", f.screen->currentPanel()->dots());
    f.driver.deleteBackward();
    EXPECT_EQ("*___", f.screen->currentPanel()->dots());
    f.driver.typeText("123");
    EXPECT_EQ("0123", f.screen->currentPanel()->digits());
    f.driver.typeText("9"); // a fifth digit is not taken
    // After the 1 is deleted the code is 0 again, and 1, 2, 3 report 0+1, 1+2 and 12+3. The fourth
    // digit completes with "0123" read as the number 123, and the fifth gives no notice.
    EXPECT_EQ(
        (std::vector<std::string>{"digit 0+0", "digit 0+1", "digit 0+1", "digit 1+2", "digit 12+3", "complete 0 123"}),
        f.recorder->log);
}

TEST(PasscodeViewController, RefusedDigitsClearAndPanels)
{
    PasscodeFixture f;
    f.recorder->refused = "5";
    f.driver.typeText("15");
    EXPECT_EQ("1", f.screen->currentPanel()->digits());
    f.screen->clearPanel();
    EXPECT_EQ("____", f.screen->currentPanel()->dots());

    f.recorder->log.clear();
    f.screen->nextPanel();
    // The switch is animated: after one driver step the second panel sits at x 0 in the window and
    // its shown notice is logged.
    f.driver.advance(1);
    EXPECT_EQ(1u, f.screen->currentPanelIndex());
    EXPECT_TRUE(f.driver.isOnScreen(*f.screen->panel(1)));
    EXPECT_EQ(0, f.driver.frameInWindow(*f.screen->panel(1)).x());
    f.recorder->clearOnComplete = true;
    f.driver.typeText("4321");
    // With clearOnComplete set, completing 4321 leaves the panel empty.
    EXPECT_EQ("", f.screen->currentPanel()->digits());
    f.screen->previousPanel();
    f.screen->previousPanel(); // nothing before the first
    EXPECT_EQ(0u, f.screen->currentPanelIndex());
    // The extra call at index 0 adds nothing, so the log holds a single "shown 0" after the
    // panel's own lines.
    EXPECT_EQ((std::vector<std::string>{"shown -320", "digit 0+4", "digit 4+3", "digit 43+2", "digit 432+1",
                                        "complete -320 4321", "shown 0"}),
              f.recorder->log);
}

TEST(PasscodeViewController, CancelTellsTheDelegate)
{
    PasscodeFixture f;
    f.driver.tap(*f.screen->cancelButton());
    EXPECT_EQ("cancel", f.recorder->log.back());
}

TEST(PasscodeViewController, FitsASheetAndThePhoneScreen)
{
    // A 240-high sheet and a 460-high phone screen, each placed 20 points down; in both the
    // summary must end inside the view and the title must start below the bar.
    for (Size size : {Size{320, 240}, Size{320, 460}}) {
        PasscodeFixture f;
        f.screen->view()->setFrame({0, 20, size.width, size.height});
        f.driver.layout();
        auto panel = f.screen->currentPanel();
        const Rect summary = f.driver.frameInWindow(*panel->summaryLabel());
        EXPECT_LE(summary.maxY(), 20 + size.height) << size.height;
        EXPECT_GE(f.driver.frameInWindow(*panel->titleLabel()).y(), 20 + PasscodeViewController::barHeight);
    }
}

} // namespace
} // namespace morvelt
