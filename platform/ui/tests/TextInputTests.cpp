/*
 * Drives text input through a simulated device and checks what comes back in three logs: keyboard
 * notifications, control events and delegate questions. KeyboardLog subscribes to the four
 * keyboard notifications when built and records their names in arrival order, along with the last
 * end frame and animation duration. Each test builds that log before the tap that focuses a field.
 * InsetInputField moves its text rect 10 points right so the rect check has a known value.
 * Expected logs are compared as whole strings, so the order of driver calls in each test is part
 * of what is checked.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

// The observers capture this, so the object has to stay where it was built for as long as
// notifications can arrive; each test keeps it as a local for that span.
struct KeyboardLog {
    std::string log;
    Rect lastFrame;
    // Starts at -1 so a check can tell that no notification carried a duration.
    double lastDuration = -1;
    std::vector<NotificationToken> tokens;
    KeyboardLog()
    {
        for (const char* name : {Keyboard::WillShowNotification, Keyboard::DidShowNotification,
                                 Keyboard::WillHideNotification, Keyboard::DidHideNotification}) {
            // name is captured per observer, so each one appends its own notification name
            // followed by a space, the format the expected strings use.
            tokens.push_back(NotificationCenter::defaultCenter().observe(name, [this, name](const Notification& n) {
                log += std::string(name) + " ";
                // Each value is overwritten only when the notification carries that key, so
                // otherwise it keeps the last one seen.
                if (auto* f = n.userInfo.get<Rect>(Keyboard::FrameEndKey)) lastFrame = *f;
                if (auto* d = n.userInfo.get<double>(Keyboard::AnimationDurationKey)) lastDuration = *d;
            }));
        }
    }
};

// A field that draws its text 10 points in, as every field of the application does.
struct InsetInputField : TextField {
    using TextField::TextField;
    // With bounds {0, 0, 200, 30} this gives {10, 0, 190, 30}, the value checked after typing.
    Rect textRectForBounds(const Rect& b) const override { return {b.x() + 10, b.y(), b.width() - 10, b.height()}; }
    Rect editingRectForBounds(const Rect& b) const override { return textRectForBounds(b); }
};

TEST(Keyboard, NotificationsCarryTheFrameAndDurationAcrossFocusChanges)
{
    struct Case {
        DriverOptions options;
        Rect frame;
    };
    // Each expected frame lies along the bottom edge at full screen width: for the portrait pad, y
    // = 1024 - 264 = 760.
    const Case cases[] = {
        {Driver::pad(Orientation::Portrait), {0, 1024 - 264, 768, 264}},
        {Driver::pad(Orientation::LandscapeLeft), {0, 768 - 352, 1024, 352}},
        {Driver::phone(Orientation::Portrait), {0, 480 - 216, 320, 216}},
        {Driver::phone(Orientation::LandscapeRight), {0, 320 - 162, 480, 162}},
    };
    for (const auto& c : cases) {
        Driver driver(c.options);
        KeyboardLog kb;
        auto a = TextField::create({10, 40, 200, 30});
        auto b = TextField::create({10, 80, 200, 30});
        driver.window().addSubview(a);
        driver.window().addSubview(b);

        // Only the will-show notification is sent at the tap; did-show follows once the animation
        // time has passed.
        driver.tap(*a);
        EXPECT_TRUE(a->isFirstResponder());
        EXPECT_EQ("KeyboardWillShowNotification ", kb.log);
        EXPECT_EQ(c.frame, kb.lastFrame);
        EXPECT_DOUBLE_EQ(Keyboard::animationDuration, kb.lastDuration);
        driver.advance(Keyboard::animationDuration);
        EXPECT_EQ("KeyboardWillShowNotification KeyboardDidShowNotification ", kb.log);

        kb.log.clear();
        driver.tap(*b); // focus moves: the keyboard stays
        EXPECT_TRUE(b->isFirstResponder());
        EXPECT_FALSE(a->isEditing());
        EXPECT_EQ("", kb.log);

        // Only portrait cases turn, always to a landscape orientation; they then turn back and
        // clear the log so the hide check below sees only the removal.
        if (Orientation::isPortrait(c.options.orientation)) {
            // Turning with the keyboard up: it leaves along the old edge and returns along the new one.
            driver.setOrientation(Orientation::LandscapeLeft);
            EXPECT_EQ("KeyboardWillHideNotification KeyboardWillShowNotification ", kb.log);
            EXPECT_EQ(Keyboard::shared().frame(), kb.lastFrame);
            EXPECT_EQ(driver.window().bounds().width(), kb.lastFrame.width());
            driver.setOrientation(c.options.orientation);
            kb.log.clear();
        }

        b->removeFromSuperview(); // leaving the window ends editing
        EXPECT_FALSE(b->isEditing());
        EXPECT_EQ("KeyboardWillHideNotification ", kb.log);
        // The hide end frame is the shown frame moved down by its own height, just off screen: for
        // the portrait pad, {0, 1024, 768, 264}.
        EXPECT_EQ(c.frame.offsetBy(0, c.frame.height()), kb.lastFrame);
        driver.advance(1);
        EXPECT_EQ("KeyboardWillHideNotification KeyboardDidHideNotification ", kb.log);
        EXPECT_FALSE(Keyboard::shared().isVisible());
    }
}

TEST(TextField, TypingSendsEditingEventsThroughTheDelegate)
{
    Driver driver;
    struct Guard : TextFieldDelegate {
        std::string log;
        // Logs each question as change@location+length with the replacement in quotes, and refuses
        // only a single slash.
        bool textFieldShouldChangeCharacters(TextField&, TextRange range, const std::string& s) override
        {
            log += "change@" + std::to_string(range.location) + "+" + std::to_string(range.length) + "'" + s + "' ";
            return s != "/";
        }
        bool textFieldShouldReturn(TextField&) override
        {
            log += "return ";
            return true;
        }
    };
    auto guard = std::make_shared<Guard>();
    auto field = View::make<InsetInputField>(Rect{10, 40, 200, 30});
    field->setDelegate(guard);
    std::string events;
    field->addAction([&](Control&) { events += "begin "; }, ControlEvent::EditingDidBegin);
    field->addAction([&](Control& c) { events += "changed(" + static_cast<TextField&>(c).text() + ") "; },
                     ControlEvent::EditingChanged);
    field->addAction([&](Control&) { events += "exit "; }, ControlEvent::EditingDidEndOnExit);
    field->addAction([&](Control&) { events += "end "; }, ControlEvent::EditingDidEnd);
    driver.window().addSubview(field);

    EXPECT_FALSE(driver.typeText("x")); // nothing has focus
    // Setting "a" first puts the caret at 1, which is where the first question asks to insert "b".
    field->setText("a"); // no events from code
    driver.tap(*field);
    // Trace: "b" at 1 gives "ab"; "/" at 2 is refused and sends no changed event; "é" at 2 gives
    // "abé"; the delete then asks to replace 2+2 with nothing, so ranges count bytes.
    EXPECT_TRUE(driver.typeText("b/é"));
    driver.deleteBackward();
    driver.pressReturn();
    field->resignFirstResponder();
    EXPECT_EQ("ab", field->text());
    EXPECT_EQ("begin changed(ab) changed(ab\u00e9) changed(ab) exit end ", events);
    // One question per key; the refused "/" changes nothing; é is one character of two bytes.
    EXPECT_EQ("change@1+0'b' change@2+0'/' change@2+0'\u00e9' change@2+2'' return ", guard->log);
    // currentTextRect is in the field's own coordinates, so the inset shows as x = 10 and width
    // 200 - 10 = 190.
    EXPECT_EQ((Rect{10, 0, 190, 30}), field->currentTextRect());

    field->setSecureTextEntry(true);
    EXPECT_EQ("\u2022\u2022", field->displayedText());
}

TEST(TextView, ReadOnlyScrollsAndEditableTakesText)
{
    Driver driver;
    auto view = TextView::create({10, 40, 200, 100});
    std::string lines;
    // Forty lines in a 100-point view, far more than fit, so contentSize goes past 300.
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
    view->setText(lines);
    view->setEditable(false);
    driver.window().addSubview(view);
    driver.layout();
    EXPECT_GT(view->contentSize().height, 300);
    // A read-only view takes no focus from a tap but still scrolls: the drag moves the finger 70
    // points up inside the view, raising contentOffset.y.
    driver.tap(*view);
    EXPECT_FALSE(view->isFirstResponder());
    driver.drag({100, 130}, {100, 60});
    EXPECT_GT(view->contentOffset().y, 0);

    view->setEditable(true);
    // Once editable, the same tap focuses it and brings up the keyboard, and typing lands after
    // the existing text.
    driver.tap(*view);
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    driver.typeText("more");
    EXPECT_EQ(lines + "more", view->text());
}

} // namespace
} // namespace morvelt
