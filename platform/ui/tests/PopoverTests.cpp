/*
 * Checks popover controllers, from outside taps to drawing geometry. Outside taps ask the delegate
 * and may dismiss, and touches can pass through to the views beneath. The tests also cover several
 * popovers at once, placement by permitted arrow direction and registered background style,
 * content appearance and teardown, anchoring to a bar button item, and a geometry sweep over
 * anchors, sizes and directions. PopoverTest gives each test a touch-counting view over the
 * application frame, a content controller and a 150 × 100 popover with a Watcher delegate. Styles
 * live in a shared registry, so tests reset it before and after use. geometryFaults turns each
 * broken geometry rule into text, so one failure message lists every fault for the case.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace morvelt {
namespace {

struct Watcher : PopoverControllerDelegate {
    // What popoverControllerShouldDismissPopover returns: true lets an outside tap close the
    // popover.
    bool answer = true;
    // Gets "should " for each question and "did " for each finished dismissal, in order.
    std::string log;
    bool popoverControllerShouldDismissPopover(PopoverController&) override
    {
        log += "should ";
        return answer;
    }
    void popoverControllerDidDismissPopover(PopoverController&) override { log += "did "; }
};

struct Behind : View {
    using View::View;
    // Counts touches that begin on this view, which shows whether a tap got past a popover.
    int touches = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++touches; }
};

class PopoverTest : public ::testing::Test {
protected:
    Driver driver;
    // Starts at y 20, so a rect given in its coordinates lies 20 points lower in the window.
    std::shared_ptr<Behind> behind = View::make<Behind>(Rect{0, 20, 768, 1004});
    std::shared_ptr<ViewController> content = ViewController::create();
    std::shared_ptr<PopoverController> popover = PopoverController::create(content);
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();

    void SetUp() override
    {
        // The style registry outlives a test; resetting it keeps styles registered elsewhere out
        // of this one.
        PopoverBackgroundStyles::resetForTesting();
        driver.window().addSubview(behind);
        popover->setDelegate(watcher);
        // Every fixture popover is 150 × 100 unless a test sets otherwise.
        popover->setPopoverContentSize({150, 100});
    }
};

TEST_F(PopoverTest, OutsideTapAsksShouldDismissAndSwallowsTheTap)
{
    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, true);
    ASSERT_TRUE(popover->isPopoverVisible());

    // Refused: the popover stays, and the tap is still swallowed.
    watcher->answer = false;
    driver.tap({600, 900});
    EXPECT_EQ("should ", watcher->log);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(0, behind->touches);

    watcher->answer = true;
    driver.tap({600, 900});
    EXPECT_EQ("should should ", watcher->log);
    // Accepted: the popover reports itself not visible at once, but didDismiss waits for the
    // animation to end.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(0, behind->touches); // the dismissing tap went no further
    driver.advance(PopoverController::animationDuration);
    EXPECT_EQ("should should did ", watcher->log);

    // With no popover left, a tap reaches behind.
    driver.tap({600, 900});
    EXPECT_EQ(1, behind->touches);

    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
    // A dismissal by code neither asks the delegate nor reports didDismiss, even after time
    // passes.
    popover->dismissPopoverAnimated(false); // by code: no questions
    driver.advance(1);
    EXPECT_EQ("should should did ", watcher->log);
}

// A popover that passes outside touches still asks and dismisses as above, and the touch then reaches
// the view under it, through every such popover's layer; whether it closes or stays, the popover hears
// of the touch once.
TEST_F(PopoverTest, OutsideTouchesPassThroughWhereAsked)
{
    struct Case {
        bool dismisses;
        const char* log;
        bool visibleAfter;
    };
    // Each case presents non-animated with passing turned on. It expects one question and one
    // touch behind, whether the delegate lets the popover close or not.
    for (const Case c : {Case{true, "should ", false}, Case{false, "should ", true}}) {
        SCOPED_TRACE(c.dismisses);
        watcher->log.clear();
        watcher->answer = c.dismisses;
        behind->touches = 0;
        popover->setPassesOutsideTouches(true);
        popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
        driver.tap({600, 900});
        EXPECT_EQ(c.log, watcher->log);
        EXPECT_EQ(c.visibleAfter, popover->isPopoverVisible());
        EXPECT_EQ(1, behind->touches);
        // Closed before the next case, so each case starts with no popover shown.
        popover->dismissPopoverAnimated(false);
    }

    // Two passing popovers: one tap closes both and still reaches the view.
    watcher->answer = true;
    behind->touches = 0;
    // second has no delegate, so nothing is asked for it. One tap closes both popovers and reaches
    // behind once.
    auto second = PopoverController::create(ViewController::create());
    second->setPopoverContentSize({100, 50});
    second->setPassesOutsideTouches(true);
    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
    second->presentPopoverFromRect({500, 500, 10, 10}, *behind, PopoverArrowDirection::Any, false);
    driver.tap({700, 950});
    EXPECT_FALSE(second->isPopoverVisible());
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(1, behind->touches);

    // Set back, the next presentation swallows the dismissing tap again.
    popover->setPassesOutsideTouches(false);
    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
    driver.tap({600, 900});
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(1, behind->touches);
}

TEST_F(PopoverTest, TouchesInsideReachTheContentAndSeveralMayBeVisible)
{
    auto inner = View::make<Behind>(Rect{0, 0, 150, 100});
    content->view()->addSubview(inner);
    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Up, false);
    // The content's frame in window coordinates, so the tap lands in its middle.
    const Rect contentInWindow = driver.frameInWindow(*content->view());
    driver.tap(contentInWindow.center());
    EXPECT_EQ(1, inner->touches);
    // A tap inside the content is not an outside tap, so the delegate is not asked.
    EXPECT_EQ("", watcher->log);

    auto second = PopoverController::create(ViewController::create());
    auto secondWatcher = std::make_shared<Watcher>();
    second->setDelegate(secondWatcher);
    second->setPopoverContentSize({100, 50});
    second->presentPopoverFromRect({500, 500, 10, 10}, *behind, PopoverArrowDirection::Any, false);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_TRUE(second->isPopoverVisible());

    driver.tap({700, 950}); // reaches the most recent popover's layer only
    EXPECT_FALSE(second->isPopoverVisible());
    // The first popover stays and its delegate is not asked, so the tap ended at the newest layer.
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ("", watcher->log);
    driver.tap({700, 950});
    // The next outside tap reaches the first popover's layer, and its Watcher's default answer of
    // true lets it close.
    EXPECT_FALSE(popover->isPopoverVisible());
}

TEST_F(PopoverTest, PlacementFollowsPermittedDirectionsAndStyleInsets)
{
    PopoverBackgroundStyle dark;
    // Insets read top, left, bottom, right: 3 above the content, 18 below and 5 on each side.
    dark.contentViewInsets = {3, 5, 18, 5};
    dark.arrowHeight = 20;
    dark.arrowBase = 30;
    PopoverBackgroundStyles::registerStyle("Dark", dark);
    popover->setPopoverBackgroundViewClass("Dark");

    // Anchor in `behind`, which sits 20 points down in the window.
    popover->presentPopoverFromRect({300, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
    auto view = popover->popoverView();
    // The anchor spans y 120 to 160 in the window. An upward arrow puts the popover at its bottom,
    // y 160, centred on x 320, so x = 320 − 160 / 2 = 240.
    EXPECT_EQ(PopoverArrowDirection::Up, popover->popoverArrowDirection());
    EXPECT_EQ((Rect{240, 160, 160, 141}), view->frame()); // 150+10 wide, 100+21+20 high, under the anchor
    // The content starts 5 from the left and 3 + 20 from the top, below the arrow.
    EXPECT_EQ((Rect{5, 23, 150, 100}), view->contentRect());
    EXPECT_EQ("Dark", view->backgroundStyleName());

    // Near the bottom edge only an upward popover (arrow down) fits.
    popover->presentPopoverFromRect({300, 950, 40, 20}, *behind,
                                    PopoverArrowDirection::Up | PopoverArrowDirection::Down, false);
    // The anchor ends at 950 + 20 = 970 in the window, so a 141-high popover above it starts at
    // 829.
    EXPECT_EQ(PopoverArrowDirection::Down, popover->popoverArrowDirection());
    EXPECT_EQ(970 - 141, popover->popoverView()->frame().y());

    // Only left allowed: to the right of the anchor, arrow on the left.
    popover->presentPopoverFromRect({100, 400, 40, 40}, *behind, PopoverArrowDirection::Left, false);
    EXPECT_EQ(PopoverArrowDirection::Left, popover->popoverArrowDirection());
    // Placed right of the anchor, at its right edge: 100 + 40 = 140.
    EXPECT_EQ(140, popover->popoverView()->frame().x());
    // The arrow now takes 20 on the left, so the content starts at x 5 + 20 = 25 and y 3.
    EXPECT_EQ((Rect{25, 3, 150, 100}), popover->popoverView()->contentRect());

    popover->setPopoverContentSize({200, 60}, true);
    // Resizing the shown popover keeps the left arrow: 200 content + 5 + 5 insets, plus 20 for the
    // arrow.
    EXPECT_EQ(210 + 20, popover->popoverView()->frame().width());

    // A name never registered gets the default style, whose arrow is 13 high.
    EXPECT_EQ(0, PopoverBackgroundStyles::style("Unknown").arrowHeight - 13); // the default style
}

TEST_F(PopoverTest, ContentAppearsAndDestroyingAVisiblePopoverTakesItsViewsAway)
{
    struct Content : ViewController {
        std::string log;
        void viewWillAppear(bool) override { log += "willAppear "; }
        void viewDidAppear(bool a) override
        {
            ViewController::viewDidAppear(a);
            log += "didAppear ";
        }
        void viewWillDisappear(bool a) override
        {
            ViewController::viewWillDisappear(a);
            log += "willDisappear ";
        }
        void viewDidDisappear(bool) override { log += "didDisappear "; }
    };
    auto c = std::make_shared<Content>();
    auto p = PopoverController::create(c);
    p->setPopoverContentSize({100, 100});
    p->presentPopoverFromRect({10, 10, 10, 10}, *behind, PopoverArrowDirection::Any, true);
    // An animated presentation sends viewWillAppear at once and viewDidAppear after
    // animationDuration.
    EXPECT_EQ("willAppear ", c->log);
    driver.advance(PopoverController::animationDuration);
    EXPECT_EQ("willAppear didAppear ", c->log);

    const size_t before = driver.window().subviewCount();
    // p held the test's only reference. Dropping it while the popover is visible takes two of the
    // window's subviews away.
    p.reset();
    EXPECT_EQ(before - 2, driver.window().subviewCount());
    // No layer is left to catch outside touches, so this tap reaches behind.
    driver.tap({700, 900});
    EXPECT_EQ(1, behind->touches);
}

TEST_F(PopoverTest, PresentFromBarButtonItemPointsAtItsView)
{
    auto item = BarButtonItem::create("Master", BarButtonItemStyle::Bordered);
    auto itemView = View::create({600, 10, 60, 30});
    behind->addSubview(itemView);
    item->setView(itemView);
    // The anchor is the item's view: y 10 to 40 in behind, so 30 to 60 in the window.
    popover->presentPopoverFromBarButtonItem(*item, PopoverArrowDirection::Any, false);
    EXPECT_EQ(PopoverArrowDirection::Up, popover->popoverArrowDirection());
    EXPECT_EQ(60, popover->popoverView()->frame().y()); // below the item's bottom at 20 + 40

    // Turning the interface places it again at the item's new position.
    itemView->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    behind->setAutoresizingMask(Autoresizing::FlexibleSize);
    driver.setOrientation(Orientation::LandscapeLeft);
    // Both views resize with the window, so the item moves right. The popover is placed again,
    // centred on the item's new middle.
    EXPECT_EQ(driver.frameInWindow(*itemView).midX(), popover->popoverView()->frame().midX());

    auto loose = BarButtonItem::create("Loose", BarButtonItemStyle::Plain);
    // An item with no view still gets a visible popover.
    popover->presentPopoverFromBarButtonItem(*loose, PopoverArrowDirection::Any, false);
    EXPECT_TRUE(popover->isPopoverVisible());
}

// The tool-bar look: a 30 x 14 arrow, a panel with corners of 8 lying 4 in from the background's sides
// and 13 up from its bottom (its shadow), the content 3, 5, 18, 5 in from the background.
PopoverBackgroundStyle shadowedStyle()
{
    PopoverBackgroundStyle style;
    style.contentViewInsets = {3, 5, 18, 5};
    style.shadowInsets = {0, 4, 13, 4};
    style.cornerRadius = 8;
    style.arrowHeight = 14;
    style.arrowBase = 30;
    return style;
}

// What is wrong with a placed popover's drawing geometry, or "" when nothing is: the content lies
// inside the panel, the arrow's base on the straight part of the panel's edge (clear of the rounded
// corners) and its tip on the popover's edge, the popover inside the window.
std::string geometryFaults(const PopoverView& view, const PopoverBackgroundStyle& style, const Rect& window)
{
    // Collects one message for each broken rule; an empty result means every rule holds.
    std::ostringstream out;
    const Rect panel = view.panelRect(), content = view.contentRect(), b = view.bounds();
    // The content rect must lie wholly inside the panel on all four sides.
    if (content.minX() < panel.minX() || content.minY() < panel.minY() || content.maxX() > panel.maxX() ||
        content.maxY() > panel.maxY())
        out << "content " << content << " outside the panel " << panel << "; ";
    // The frame must start inside the window and not run past its right or bottom edge.
    if (!window.contains(view.frame().origin) || view.frame().maxX() > window.maxX() ||
        view.frame().maxY() > window.maxY())
        out << "frame " << view.frame() << " outside the window; ";
    const auto arrow = view.arrow();
    // With no arrow, the arrow rules cannot be checked, so that fault is added to any found so
    // far.
    if (!arrow) return out.str() + "no arrow";
    const double r = style.cornerRadius;
    const Point s = arrow->baseStart, e = arrow->baseEnd, tip = arrow->tip;
    bool onEdge = false, straight = false, tipOnEdge = false;
    // Up and Down put the arrow on the panel's top or bottom edge. Any other direction is checked
    // as a side arrow on the left or right edge.
    switch (view.arrowDirection()) {
    case PopoverArrowDirection::Up:
    case PopoverArrowDirection::Down: {
        const double edge = view.arrowDirection() == PopoverArrowDirection::Up ? panel.minY() : panel.maxY();
        onEdge = s.y == edge && e.y == edge;
        // The base must stay r clear of both corners. With a radius of 8 and a panel from x 4 to
        // 164, the base must lie within 12 to 156.
        straight = s.x >= panel.minX() + r && e.x <= panel.maxX() - r;
        // The tip sits on the popover's outer edge, not the panel's, since the arrow crosses the
        // gap between them.
        tipOnEdge = tip.y == (view.arrowDirection() == PopoverArrowDirection::Up ? b.minY() : b.maxY());
        break;
    }
    default: {
        const double edge = view.arrowDirection() == PopoverArrowDirection::Left ? panel.minX() : panel.maxX();
        onEdge = s.x == edge && e.x == edge;
        straight = s.y >= panel.minY() + r && e.y <= panel.maxY() - r;
        tipOnEdge = tip.x == (view.arrowDirection() == PopoverArrowDirection::Left ? b.minX() : b.maxX());
    }
    }
    if (!onEdge) out << "arrow base " << s << "-" << e << " off the panel's edge " << panel << "; ";
    if (!straight) out << "arrow base " << s << "-" << e << " on a rounded corner of " << panel << "; ";
    if (!tipOnEdge) out << "arrow tip " << tip << " off the popover's edge " << b << "; ";
    return out.str();
}

TEST(PopoverGeometry, ArrowStaysOnTheStraightEdgeAndContentInsideThePanelEverywhere)
{
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        // Each orientation gets a fresh pad driver, registry and host covering the window, so the
        // anchors follow the window's size.
        Driver driver(Driver::pad(orientation));
        PopoverBackgroundStyles::resetForTesting();
        const PopoverBackgroundStyle style = shadowedStyle();
        PopoverBackgroundStyles::registerStyle("Shadowed", style);
        auto host = View::create(driver.window().bounds());
        driver.window().addSubview(host);
        auto popover = PopoverController::create(ViewController::create());
        popover->setPopoverBackgroundViewClass("Shadowed");

        const Rect w = driver.window().bounds();
        // 44-point buttons in the corners, at the middle of each edge and in the centre.
        const std::vector<Point> anchors = {{0, 20},
                                            {w.maxX() - 44, 20},
                                            {0, w.maxY() - 44},
                                            {w.maxX() - 44, w.maxY() - 44},
                                            {w.midX() - 22, 20},
                                            {0, w.midY() - 22},
                                            {w.midX() - 22, w.midY() - 22}};
        for (Size size : {Size{150, 100}, Size{80, 60}, Size{300, 25}}) {
            popover->setPopoverContentSize(size);
            // Each single direction is forced at every anchor. With a 25-high row and a side
            // arrow, the background is 3 + 25 + 18 = 46 high and the panel 46 − 13 = 33. That
            // leaves a straight part of 33 − 2 × 8 = 17, shorter than the 30-point base.
            for (PopoverArrowDirections direction : {PopoverArrowDirection::Up, PopoverArrowDirection::Down,
                                                     PopoverArrowDirection::Left, PopoverArrowDirection::Right}) {
                // A row 25 high leaves the sides too short for an arrow beside the corners.
                if (size.height == 25 && !(direction & (PopoverArrowDirection::Up | PopoverArrowDirection::Down)))
                    continue;
                for (Point anchor : anchors) {
                    popover->presentPopoverFromRect({anchor.x, anchor.y, 44, 44}, *host, direction, false);
                    // A direction not honoured stops the test, since the geometry checks assume
                    // the arrow sits where it was asked to.
                    ASSERT_EQ(direction, popover->popoverArrowDirection());
                    EXPECT_EQ("", geometryFaults(*popover->popoverView(), style, w))
                        << "orientation " << orientation << ", content " << size << ", direction " << direction
                        << ", anchor " << anchor;
                }
            }
        }
        // Closed before this iteration's driver goes out of scope.
        popover->dismissPopoverAnimated(false);
    }
    // Leaves the registry without Shadowed for later tests.
    PopoverBackgroundStyles::resetForTesting();
}

TEST(PopoverGeometry, ArrowPointsAtTheAnchorWhenTheEdgeAllowsIt)
{
    Driver driver(Driver::pad());
    PopoverBackgroundStyles::resetForTesting();
    PopoverBackgroundStyles::registerStyle("Shadowed", shadowedStyle());
    auto host = View::create(driver.window().bounds());
    driver.window().addSubview(host);
    auto popover = PopoverController::create(ViewController::create());
    popover->setPopoverBackgroundViewClass("Shadowed");
    popover->setPopoverContentSize({150, 100});
    struct Case {
        PopoverArrowDirections direction;
        Rect anchor;
        Point tip; // in the window
    };
    // The host lies at the window's origin, so anchors are window coordinates. Up points at the
    // anchor's bottom middle (320, 340) and Down at its top middle (320, 600). A Left arrow points
    // at its right edge (340, 420) and a Right arrow at its left edge (300, 420).
    for (const Case& c : {Case{PopoverArrowDirection::Up, {300, 300, 40, 40}, {320, 340}},
                          Case{PopoverArrowDirection::Down, {300, 600, 40, 40}, {320, 600}},
                          Case{PopoverArrowDirection::Left, {300, 400, 40, 40}, {340, 420}},
                          Case{PopoverArrowDirection::Right, {300, 400, 40, 40}, {300, 420}}}) {
        popover->presentPopoverFromRect(c.anchor, *host, c.direction, false);
        auto view = popover->popoverView();
        ASSERT_TRUE(view->arrow());
        // A nullptr target converts the tip from the popover view into window coordinates.
        EXPECT_EQ(c.tip, view->convertPointToView(view->arrow()->tip, nullptr)) << c.direction;
    }
    popover->dismissPopoverAnimated(false);
    // Reset so that Shadowed does not reach later tests.
    PopoverBackgroundStyles::resetForTesting();
}

} // namespace
} // namespace morvelt
