#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

struct Watcher : PopoverControllerDelegate {
    bool answer = true;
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
    int touches = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++touches; }
};

class PopoverTest : public ::testing::Test {
protected:
    Driver driver;
    std::shared_ptr<Behind> behind = View::make<Behind>(Rect{0, 20, 768, 1004});
    std::shared_ptr<ViewController> content = ViewController::create();
    std::shared_ptr<PopoverController> popover = PopoverController::create(content);
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();

    void SetUp() override
    {
        PopoverBackgroundStyles::resetForTesting();
        driver.window().addSubview(behind);
        popover->setDelegate(watcher);
        popover->setPopoverContentSize({150, 100});
    }
};

TEST_F(PopoverTest, OutsideTapAsksShouldDismissAndSwallowsTheTap)
{
    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, true);
    ASSERT_TRUE(popover->isPopoverVisible());

    watcher->answer = false;
    driver.tap({600, 900});
    EXPECT_EQ("should ", watcher->log);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(0, behind->touches);

    watcher->answer = true;
    driver.tap({600, 900});
    EXPECT_EQ("should should ", watcher->log);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(0, behind->touches); // the dismissing tap went no further
    driver.advance(PopoverController::animationDuration);
    EXPECT_EQ("should should did ", watcher->log);

    driver.tap({600, 900});
    EXPECT_EQ(1, behind->touches);

    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
    popover->dismissPopoverAnimated(false); // by code: no questions
    driver.advance(1);
    EXPECT_EQ("should should did ", watcher->log);
}

TEST_F(PopoverTest, TouchesInsideReachTheContentAndSeveralMayBeVisible)
{
    auto inner = View::make<Behind>(Rect{0, 0, 150, 100});
    content->view()->addSubview(inner);
    popover->presentPopoverFromRect({100, 100, 40, 40}, *behind, PopoverArrowDirection::Up, false);
    const Rect contentInWindow = driver.frameInWindow(*content->view());
    driver.tap(contentInWindow.center());
    EXPECT_EQ(1, inner->touches);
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
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ("", watcher->log);
    driver.tap({700, 950});
    EXPECT_FALSE(popover->isPopoverVisible());
}

TEST_F(PopoverTest, PlacementFollowsPermittedDirectionsAndStyleInsets)
{
    PopoverBackgroundStyle dark;
    dark.contentViewInsets = {3, 5, 18, 5};
    dark.arrowHeight = 20;
    dark.arrowBase = 30;
    PopoverBackgroundStyles::registerStyle("Dark", dark);
    popover->setPopoverBackgroundViewClass("Dark");

    // Anchor in `behind`, which sits 20 points down in the window.
    popover->presentPopoverFromRect({300, 100, 40, 40}, *behind, PopoverArrowDirection::Any, false);
    auto view = popover->popoverView();
    EXPECT_EQ(PopoverArrowDirection::Up, popover->popoverArrowDirection());
    EXPECT_EQ((Rect{240, 160, 160, 141}), view->frame()); // 150+10 wide, 100+21+20 high, under the anchor
    EXPECT_EQ((Rect{5, 23, 150, 100}), view->contentRect());
    EXPECT_EQ("Dark", view->backgroundStyleName());

    // Near the bottom edge only an upward popover (arrow down) fits.
    popover->presentPopoverFromRect({300, 950, 40, 20}, *behind,
                                    PopoverArrowDirection::Up | PopoverArrowDirection::Down, false);
    EXPECT_EQ(PopoverArrowDirection::Down, popover->popoverArrowDirection());
    EXPECT_EQ(970 - 141, popover->popoverView()->frame().y());

    // Only left allowed: to the right of the anchor, arrow on the left.
    popover->presentPopoverFromRect({100, 400, 40, 40}, *behind, PopoverArrowDirection::Left, false);
    EXPECT_EQ(PopoverArrowDirection::Left, popover->popoverArrowDirection());
    EXPECT_EQ(140, popover->popoverView()->frame().x());
    EXPECT_EQ((Rect{25, 3, 150, 100}), popover->popoverView()->contentRect());

    popover->setPopoverContentSize({200, 60}, true);
    EXPECT_EQ(210 + 20, popover->popoverView()->frame().width());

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
    EXPECT_EQ("willAppear ", c->log);
    driver.advance(PopoverController::animationDuration);
    EXPECT_EQ("willAppear didAppear ", c->log);

    const size_t before = driver.window().subviewCount();
    p.reset();
    EXPECT_EQ(before - 2, driver.window().subviewCount());
    driver.tap({700, 900});
    EXPECT_EQ(1, behind->touches);
}

TEST_F(PopoverTest, PresentFromBarButtonItemPointsAtItsView)
{
    auto item = BarButtonItem::create("Master", BarButtonItemStyle::Bordered);
    auto itemView = View::create({600, 10, 60, 30});
    behind->addSubview(itemView);
    item->setView(itemView);
    popover->presentPopoverFromBarButtonItem(*item, PopoverArrowDirection::Any, false);
    EXPECT_EQ(PopoverArrowDirection::Up, popover->popoverArrowDirection());
    EXPECT_EQ(60, popover->popoverView()->frame().y()); // below the item's bottom at 20 + 40

    // Turning the interface places it again at the item's new position.
    itemView->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    behind->setAutoresizingMask(Autoresizing::FlexibleSize);
    driver.setOrientation(Orientation::LandscapeLeft);
    EXPECT_EQ(driver.frameInWindow(*itemView).midX(), popover->popoverView()->frame().midX());

    auto loose = BarButtonItem::create("Loose", BarButtonItemStyle::Plain);
    popover->presentPopoverFromBarButtonItem(*loose, PopoverArrowDirection::Any, false);
    EXPECT_TRUE(popover->isPopoverVisible());
}

} // namespace
} // namespace morvelt
