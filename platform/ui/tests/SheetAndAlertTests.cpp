/*
 * Tests action sheets and alert views through the test driver: how their buttons are indexed and
 * ordered, when the delegate hears of a click and of dismissal, how a text-input alert enables its
 * first other button, and that a choice view still on screen goes away with its window. Each
 * delegate appends one token per callback to a string, so both the callbacks and their order are
 * checked in one expectation. The lifetime checks drop every local shared pointer and then test a
 * weak pointer, so only the window's view tree can keep the view alive.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <functional>

namespace morvelt {
namespace {

// Logs click, will-dismiss and did-dismiss as tokens, so a single string shows the order in which
// the sheet calls its delegate.
struct SheetLog : ActionSheetDelegate {
    std::string log;
    void actionSheetClickedButtonAtIndex(ActionSheet& s, int i) override
    {
        // Looks the title up by index during the click, so the log shows which title that index
        // maps to.
        log += "clicked(" + s.buttonTitleAtIndex(i) + ") ";
    }
    void actionSheetWillDismissWithButtonIndex(ActionSheet&, int i) override
    {
        log += "will(" + std::to_string(i) + ") ";
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override
    {
        log += "did(" + std::to_string(i) + ") ";
    }
};

TEST(ActionSheet, ButtonsByIndexCancelLastAndDismissalTiming)
{
    Driver driver(Driver::phone());
    auto root = View::create({0, 20, 320, 460});
    driver.window().addSubview(root);
    auto delegate = std::make_shared<SheetLog>();
    std::weak_ptr<ActionSheet> weakSheet;
    {
        // Cancel is passed before the destructive title, yet the expectations below give the
        // destructive button index 0 and cancel index 1.
        auto sheet = ActionSheet::create("", delegate, "Cancel", "Delete", {});
        sheet->setActionSheetStyle(ActionSheetStyle::BlackOpaque);
        EXPECT_EQ(0, sheet->destructiveButtonIndex());
        EXPECT_EQ(1, sheet->cancelButtonIndex());
        // An index past the two buttons is expected to give an empty title rather than fail.
        EXPECT_EQ("", sheet->buttonTitleAtIndex(5));

        auto add = ActionSheet::create("", delegate);
        add->addButtonWithTitle("Folder");
        add->addButtonWithTitle("File");
        // addButtonWithTitle returns the new button's index, here 2, which becomes the cancel
        // index; with no destructive button, the first other button is index 0.
        add->setCancelButtonIndex(add->addButtonWithTitle("Cancel"));
        EXPECT_EQ(3, add->numberOfButtons());
        EXPECT_EQ(0, add->firstOtherButtonIndex());

        sheet->showInView(*root);
        EXPECT_TRUE(sheet->isVisible());
        auto buttons = sheet->buttons();
        ASSERT_EQ(2u, buttons.size());
        EXPECT_LT(buttons[0]->frame().y(), buttons[1]->frame().y()); // cancel last
        // The sheet's bottom must sit at 480 in window coordinates, the bottom of root (20 + 460),
        // not at root's own height of 460.
        EXPECT_EQ(480, driver.frameInWindow(*sheet).maxY());
        // Only a weak reference leaves the block, so the checks below can tell whether anything
        // but the window keeps the sheet.
        weakSheet = sheet;
    } // only the window holds the sheet now

    driver.tap({10, 40}); // above the sheet: taken by the layer, nothing happens
    EXPECT_EQ("", delegate->log);
    // The sheet is locked just long enough to take the Delete button, then released again so the
    // test's own reference cannot hold it alive at the end.
    auto sheet = weakSheet.lock();
    ASSERT_TRUE(sheet);
    auto deleteButton = sheet->buttons()[0];
    sheet.reset();
    // The click and will-dismiss are expected at once and the title leaves the view tree right
    // away; did-dismiss waits until the animation duration has passed.
    driver.tap(*deleteButton);
    EXPECT_EQ("clicked(Delete) will(0) ", delegate->log);
    EXPECT_EQ(nullptr, driver.findByText("Delete"));
    driver.advance(ActionSheet::animationDuration);
    EXPECT_EQ("clicked(Delete) will(0) did(0) ", delegate->log);
    // After dismissal nothing holds the sheet, so it has been destroyed.
    EXPECT_TRUE(weakSheet.expired());
}

// Reads the first text field inside the click callback, so the log records the text as it was when
// the button was tapped.
struct AlertLog : AlertViewDelegate {
    std::string log;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override
    {
        log += "clicked(" + a.buttonTitleAtIndex(i) + " " + a.textFieldAtIndex(0)->text() + ") ";
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int i) override { log += "did(" + std::to_string(i) + ") "; }
    // The alert asks this to decide whether OK is enabled; an empty field keeps it disabled.
    bool alertViewShouldEnableFirstOtherButton(AlertView& a) override { return !a.textFieldAtIndex(0)->text().empty(); }
};

TEST(AlertView, TextInputTakesFocusAndGatesTheFirstOtherButton)
{
    Driver driver;
    auto delegate = std::make_shared<AlertLog>();
    auto alert = AlertView::create("Password", "Enter it", delegate, "Cancel", {"OK"});
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    alert->show();
    // The driver lays the alert out before its text field, keyboard and buttons are inspected.
    driver.layout();
    auto field = alert->textFieldAtIndex(0);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // Index 1 is OK: cancel comes first at index 0, which the later did(1) also shows.
    auto ok = alert->buttons()[1];
    EXPECT_FALSE(ok->isEnabled());
    // Typing into the focused field makes the alert ask the delegate again, and the field is no
    // longer empty, so OK is enabled.
    driver.typeText("pw");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_LT(alert->buttons()[0]->frame().x(), ok->frame().x()); // cancel on the left

    driver.tap(*ok);
    EXPECT_EQ("clicked(OK pw) ", delegate->log);
    // The alert and the keyboard are hidden immediately on the tap; only did-dismiss waits for the
    // animation.
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    driver.advance(AlertView::animationDuration);
    EXPECT_EQ("clicked(OK pw) did(1) ", delegate->log);
}

// A sheet or an alert still shown when its window goes, goes with it: nothing but the window's view tree
// holds it.
TEST(ChoiceView, StillShownWhenTheWindowGoesGoesWithIt)
{
    // Each case shows one kind of choice view in the driver's window and returns it as the only
    // strong reference the loop keeps.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<ChoiceView>(Driver&)> show;
    };
    const Case cases[] = {
        {"alert",
         [](Driver&) {
             // No delegate is given: these cases only check lifetime.
             auto alert = AlertView::create("Error", "Wrong username/password. Please try again.", {}, "OK");
             alert->show();
             return alert;
         }},
        {"alert with text input",
         [](Driver&) {
             auto alert = AlertView::create("Password", "Enter it", {}, "Cancel", {"OK"});
             alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
             alert->show();
             return alert;
         }},
        {"action sheet",
         [](Driver& driver) {
             auto sheet = ActionSheet::create("", {}, "Cancel", "Delete", {});
             sheet->showInView(driver.window());
             return sheet;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::weak_ptr<ChoiceView> weakChoice;
        std::weak_ptr<Window> weakWindow;
        {
            // The driver and its window live only inside this block; leaving it destroys the
            // driver and the local shared pointers, leaving the two weak references.
            Driver driver(Driver::phone());
            auto choice = c.show(driver);
            driver.layout();
            ASSERT_TRUE(choice->isVisible());
            weakChoice = choice;
            weakWindow = driver.windowPtr();
        }
        // Both must be gone: the window with its driver, and the choice view with the window's
        // view tree.
        EXPECT_TRUE(weakWindow.expired());
        EXPECT_TRUE(weakChoice.expired());
    }
}

} // namespace
} // namespace morvelt
