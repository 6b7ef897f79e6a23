/*
 * Feeds synthetic touches through Driver into views in its window and checks phase order,
 * coordinates, tap counts, control events and gesture recognition. Recorder writes each touch
 * phase into a test-owned string, with the location converted into its own coordinates, so one
 * string shows both ordering and conversion. It can also remove itself when a touch ends. The
 * tests cover views, controls and recognisers that remove their own view or container
 * mid-dispatch, disabled controls passing touches on, and tap and pan recognisers running
 * alongside or cancelling the view's own handling.
 */
#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

// Records what reaches it and optionally takes itself out of the tree when a touch ends.
struct Recorder : View {
    using View::View;
    // Handlers dereference it unchecked, so it must be set before any touch reaches the view.
    std::string* log = nullptr;
    bool removeOnEnd = false;
    void touchesBegan(const TouchSet& t, const Event&) override { *log += "began(" + where(t) + ") "; }
    void touchesMoved(const TouchSet& t, const Event&) override
    {
        // Moving from window 110,220 to 130,240 in a view at 100,200 gives previous 10,20 and
        // current 30,40.
        Point prev = t.front()->previousLocationInView(this);
        *log += "moved(" + where(t) + " from " + std::to_string(int(prev.x)) + "," + std::to_string(int(prev.y)) + ") ";
    }
    void touchesEnded(const TouchSet& t, const Event&) override
    {
        *log += "ended(" + where(t) + " taps " + std::to_string(t.front()->tapCount()) + ") ";
        // Removal comes after the log line, so the log still shows the end even when this drops
        // the view's last owner.
        if (removeOnEnd) removeFromSuperview();
    }
    void touchesCancelled(const TouchSet&, const Event&) override { *log += "cancelled "; }
    std::string where(const TouchSet& t)
    {
        Point p = t.front()->locationInView(this);
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    }
};

TEST(TouchDispatch, DeliversPhasesInTheTouchedViewsCoordinatesWithPreviousLocationAndTapCount)
{
    Driver driver;
    std::string log;
    auto view = View::make<Recorder>(Rect{100, 200, 100, 100});
    view->log = &log;
    driver.window().addSubview(view);
    driver.touchDown({110, 220});
    driver.touchMove({130, 240});
    driver.touchUp({130, 240});
    EXPECT_EQ("began(10,20) moved(30,40 from 10,20) ended(30,40 taps 1) ", log);

    log.clear();
    driver.tap({150, 250});
    // The second tap comes 0.2 s later and two points away, close enough to count as tap 2; in
    // view coordinates, 150,250 is 50,50.
    driver.advance(0.2);
    driver.tap({152, 251});
    EXPECT_EQ("began(50,50) ended(50,50 taps 1) began(52,51) ended(52,51 taps 2) ", log);
}

TEST(TouchDispatch, ViewRemovingItselfInItsOwnTouchHandlerIsSafe)
{
    Driver driver;
    std::string log;
    std::weak_ptr<View> weak;
    {
        auto overlay = View::make<Recorder>(driver.window().bounds());
        overlay->log = &log;
        overlay->removeOnEnd = true;
        driver.window().addSubview(overlay);
        weak = overlay;
    } // the window is now its only owner
    // The overlay removes itself from its own touchesEnded, dropping its last strong reference
    // while dispatch is still running.
    driver.tap({50, 50});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ("began(50,50) ended(50,50 taps 1) ", log);

    // A button whose action removes the container it sits in, the button's only owner.
    auto container = View::create({0, 0, 200, 200});
    auto button = Button::create(ButtonType::Custom, {10, 10, 100, 40});
    std::weak_ptr<View> weakContainer = container, weakButton = button;
    button->addAction(
        [weakContainer](Control&) {
            if (auto c = weakContainer.lock()) c->removeFromSuperview();
        },
        ControlEvent::TouchUpInside);
    int after = 0;
    // Adds 1 when the button is no longer highlighted as this later action runs and 100 if it
    // still is, so the expected 1 checks that it ran once with the highlight already off.
    button->addAction([&after](Control& c) { after += c.isHighlighted() ? 100 : 1; }, ControlEvent::TouchUpInside);
    container->addSubview(button);
    driver.window().addSubview(container);
    // After these resets the window holds the container and the container holds the button, so the
    // first action's removal leaves both without an owner; 50,30 lies inside the button's 10..110
    // by 10..50.
    container.reset();
    button.reset();
    driver.tap({50, 30});
    EXPECT_EQ(1, after); // the later action still ran, on a live button
    EXPECT_TRUE(weakContainer.expired());
    EXPECT_TRUE(weakButton.expired());

    // A recogniser whose action removes its own view.
    auto target = View::create({0, 0, 100, 100});
    auto tap = TapGestureRecognizer::create();
    std::weak_ptr<View> weakTarget = target;
    tap->addAction([](GestureRecognizer& r) {
        // r.view() is the recogniser's own view, so the action removes the view whose touch is
        // being handled.
        if (auto v = r.view()) v->removeFromSuperview();
    });
    target->addGestureRecognizer(tap);
    driver.window().addSubview(target);
    target.reset();
    driver.tap({20, 20});
    EXPECT_TRUE(weakTarget.expired());
}

TEST(TouchDispatch, ControlEventsInsideOutsideAndDisabledControlsPassTouchesOn)
{
    Driver driver;
    std::string log;
    auto behind = View::make<Recorder>(Rect{0, 0, 300, 300});
    behind->log = &log;
    driver.window().addSubview(behind);
    auto button = Button::create(ButtonType::Custom, {10, 10, 100, 40});
    // The button sits inside a Recorder, so any touch the button does not keep shows up in log.
    behind->addSubview(button);
    std::string events;
    button->addAction([&](Control&) { events += "down "; }, ControlEvent::TouchDown);
    button->addAction([&](Control&) { events += "inside "; }, ControlEvent::TouchUpInside);
    button->addAction([&](Control&) { events += "outside "; }, ControlEvent::TouchUpOutside);
    button->addAction([&](Control&) { events += "exit "; }, ControlEvent::TouchDragExit);

    driver.touchDown({20, 20});
    EXPECT_TRUE(button->isHighlighted());
    driver.touchUp({20, 20});
    EXPECT_FALSE(button->isHighlighted());
    driver.touchDown({20, 20});
    // Leaving the button's bounds turns the highlight off and sends TouchDragExit; releasing there
    // sends TouchUpOutside rather than TouchUpInside.
    driver.touchMove({200, 200});
    EXPECT_FALSE(button->isHighlighted());
    driver.touchUp({200, 200});
    EXPECT_EQ("down inside down exit outside ", events);
    EXPECT_EQ("", log); // the button kept its touches

    button->setEnabled(false);
    // A disabled button sends no events, and the touch reaches the view behind, which at origin
    // 0,0 logs 20,20.
    driver.tap({20, 20});
    EXPECT_EQ("down inside down exit outside ", events);
    EXPECT_EQ("began(20,20) ended(20,20 taps 1) ", log);
}

TEST(Gestures, TapRecogniserActionRunsBeforeTheViewsTouchEndOrCancelsIt)
{
    Driver driver;
    std::string log;
    auto view = View::make<Recorder>(Rect{0, 0, 200, 200});
    view->log = &log;
    driver.window().addSubview(view);
    auto tap = TapGestureRecognizer::create();
    // With cancelling off, the action runs in state 3 between the view's began and ended.
    tap->setCancelsTouchesInView(false);
    tap->addAction([&](GestureRecognizer& r) { log += "tap(state " + std::to_string(int(r.state())) + ") "; });
    view->addGestureRecognizer(tap);
    driver.tap({10, 10});
    EXPECT_EQ("began(10,10) tap(state 3) ended(10,10 taps 1) ", log);

    log.clear();
    tap->setCancelsTouchesInView(true);
    driver.tap({10, 10});
    EXPECT_EQ("began(10,10) tap(state 3) cancelled ", log);

    log.clear();
    driver.drag({10, 10}, {100, 10}); // too far for a tap
    EXPECT_EQ(std::string::npos, log.find("tap("));
}

TEST(Gestures, DoubleTapNeedsTheSecondTapInTime)
{
    Driver driver;
    auto view = View::create({0, 0, 200, 200});
    driver.window().addSubview(view);
    auto tap = TapGestureRecognizer::create();
    tap->setNumberOfTapsRequired(2);
    int recognised = 0;
    tap->addAction([&](GestureRecognizer&) { ++recognised; });
    view->addGestureRecognizer(tap);

    driver.doubleTap({50, 50});
    EXPECT_EQ(1, recognised);
    driver.tap({50, 50});
    // Taps 0.5 s apart are too slow to pair; the third tap, 0.1 s after the second, pairs with it.
    driver.advance(0.5);
    driver.tap({50, 50});
    EXPECT_EQ(1, recognised);
    driver.advance(0.1);
    driver.tap({50, 50}); // with the one before: a double tap
    EXPECT_EQ(2, recognised);
}

TEST(Gestures, PanReportsStatesTranslationAndCancelsTheViewsTouch)
{
    Driver driver;
    std::string log;
    auto view = View::make<Recorder>(Rect{0, 0, 400, 400});
    view->log = &log;
    driver.window().addSubview(view);
    auto pan = PanGestureRecognizer::create();
    std::vector<int> states;
    Point lastTranslation, lastLocation;
    // Every call records the state, and the last one leaves the final translation and location.
    pan->addAction([&](GestureRecognizer& r) {
        states.push_back(int(r.state()));
        lastTranslation = static_cast<PanGestureRecognizer&>(r).translationInView(view.get());
        lastLocation = r.locationInView(view.get());
    });
    view->addGestureRecognizer(pan);
    driver.drag({100, 100}, {180, 130}, 4);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(1, states.front());
    EXPECT_EQ(3, states.back());
    for (size_t i = 1; i + 1 < states.size(); ++i) EXPECT_EQ(2, states[i]);
    // Translation is end minus start, (180 - 100, 130 - 100) = (80, 30); the view sits at the
    // window origin, so the location equals the end point.
    EXPECT_EQ((Point{80, 30}), lastTranslation);
    EXPECT_EQ((Point{180, 130}), lastLocation);
    // The first move is past the hysteresis: the pan begins and the view loses the touch at once.
    EXPECT_EQ("began(100,100) cancelled ", log);

    log.clear();
    driver.touchDown({100, 100});
    driver.touchMove({104, 103}); // within the hysteresis: the view sees it
    // This move passes the hysteresis: the pan begins and the view is cancelled, so it never sees
    // this move or the touch's end.
    driver.touchMove({120, 103});
    driver.touchUp({120, 103});
    EXPECT_EQ("began(100,100) moved(104,103 from 100,100) cancelled ", log);

    states.clear();
    driver.touchDown({10, 10});
    driver.touchMove({40, 10});
    // Cancelling the touch during the pan gives 4 straight after 1, with no 2 or 3 between.
    driver.touchCancel();
    EXPECT_EQ((std::vector<int>{1, 4}), states);
}

} // namespace
} // namespace morvelt
