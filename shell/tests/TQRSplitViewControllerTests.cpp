/*
 * Checks TQRSplitViewController on a simulated iPad: its defaults, divider styles, pane layout,
 * split-position limits and notification, and the delegate hooks. It also covers the divider
 * button's double tap and drag, turns between orientations, the master's move into a popover, its
 * appearance calls and a refused controller list. SplitFixture builds master and detail navigation
 * stacks as the launch does, hands the container to the AppDelegate, makes it the window's root
 * and from then on counts CHANGE_SPLIT_POSITION_NOTIFICATION posts. Most expected numbers follow
 * from a 1024 by 748 landscape area, a 5-point divider and a minimum pane width of 300, which
 * drops to 45 while the detail is closed.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/Notifications.h"
#include "shell/TQRSplitCornersView.h"
#include "shell/TQRSplitDividerView.h"
#include "shell/TQRSplitViewController.h"
#include "shell/TQRSplitViewControllerDelegate.h"
#include "shell/ToolBar.h"
#include "shell/NavBar.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace morvelt::testing {
namespace {

std::string text(const Rect& r)
{
    std::ostringstream out;
    // Frames are compared as text such as "(0, 0, 320, 748)", so a failure prints the whole
    // rectangle; default stream formatting prints 302.5 as is and whole values without decimals.
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
    return out.str();
}

// A container with a master and a detail stack as the window's root, set up as the launch does
// (divider style 2, master shown in both orientations), in the given orientation.
struct SplitFixture {
    explicit SplitFixture(InterfaceOrientation orientation = Orientation::LandscapeLeft, bool launchStyle = true,
                          bool browserDetail = false) :
        env(Driver::pad(orientation))
    {
        // The detail screen gets a tool bar only in the browser-like case.
        detailScreen = std::make_shared<PlainScreen>(NavBarStyles::Label, browserDetail);
        if (browserDetail) {
            // The detail screen as a file browser lays itself out: the tool bar at its right edge, a
            // white list filling the rest below the bar.
            auto view = detailScreen->view();
            const Rect b = view->bounds();
            const double top = detailScreen->navBar()->frame().maxY();
            const double tools = detailScreen->toolBar()->frame().width();
            // The list spans the view's width minus the tool bar and ends 5 points above the
            // bottom, resizing with the view; the reopening test checks these sizes after a close.
            list = View::create({0, top, b.width() - tools, b.height() - top - 5});
            list->setBackgroundColor(Color::whiteColor());
            list->setAutoresizingMask(Autoresizing::FlexibleSize);
            view->addSubview(list);
        }
        master = NavigationController::create(std::make_shared<PlainScreen>(NavBarStyles::Label, false));
        detail = NavigationController::create(detailScreen);
        split = TQRSplitViewController::create();
        split->setViewControllers({master, detail});
        // The AppDelegate is given the container before the container becomes the window's root.
        env.appDelegate->setSplitVC(split);
        env.driver.setRootViewController(split);
        // Without launchStyle the container keeps its defaults (thin divider, master hidden in
        // portrait), which the popover test relies on.
        if (launchStyle) {
            split->setDividerStyle(DividerStyles::Button, true);
            split->setShowsMasterInLandscape(true);
            split->setShowsMasterInPortrait(true);
        }
        env.driver.advance(1);
        // Registered only after the first layout, so moves made during set-up are not counted in
        // posts.
        positions = NotificationCenter::defaultCenter().observe(CHANGE_SPLIT_POSITION_NOTIFICATION,
                                                                [this](const Notification& n) {
                                                                    ++posts;
                                                                    lastSender = n.sender;
                                                                });
    }
    // The button's lower half lies below the window's edge; touches reach its upper half.
    Point buttonCenter() const
    {
        Point center = env.driver.centerInWindow(*split->dividerButton());
        // In landscape the 40-point button spans y 728 to 768 in a 748-tall area, so its centre
        // lies on the edge; 10 points up lands on the touchable half.
        return {center.x, center.y - 10};
    }
    double detailWidth() const { return detail->view()->frame().width(); }

    ShellEnvironment env;
    std::shared_ptr<PlainScreen> detailScreen;
    std::shared_ptr<View> list; // with a browser-like detail screen
    std::shared_ptr<NavigationController> master, detail;
    std::shared_ptr<TQRSplitViewController> split;
    NotificationToken positions;
    int posts = 0;
    const void* lastSender = nullptr;
};

TEST(TQRSplitViewController, NewContainerHasTheSetUpValues)
{
    ShellEnvironment env(Driver::pad());
    auto split = TQRSplitViewController::create();
    // Defaults: a 320-point master, a 1-point thin divider, a 300-point minimum, the master shown
    // only in landscape, master before detail, side by side, and no corner views.
    EXPECT_EQ(320, split->splitPosition());
    EXPECT_EQ(1, split->splitWidth());
    EXPECT_EQ(DividerStyles::Thin, split->dividerStyle());
    EXPECT_FALSE(split->showsMasterInPortrait());
    EXPECT_TRUE(split->showsMasterInLandscape());
    EXPECT_TRUE(split->isVertical());
    EXPECT_TRUE(split->isMasterBeforeDetail());
    EXPECT_TRUE(split->cornerViews().empty());
    EXPECT_FALSE(split->isDetailHidden());
    EXPECT_EQ(300, split->minViewWidth());
    EXPECT_EQ(nullptr, split->masterViewController());
    EXPECT_EQ(nullptr, split->detailViewController());
    // The divider view points back to its container, and the button is already a subview of the
    // container's view before any controllers are set.
    EXPECT_EQ(split, split->dividerView()->splitViewController());
    EXPECT_EQ(split->view(), split->dividerButton()->superview());
    // Index 4 is named "Landscape (Left)"; 5 gets no name at all.
    EXPECT_EQ("Landscape (Left)", split->nameOfInterfaceOrientation(4).value_or("none"));
    EXPECT_FALSE(split->nameOfInterfaceOrientation(5));
}

TEST(TQRSplitViewController, DividerStylesSetWidthAndDragging)
{
    ShellEnvironment env(Driver::pad());
    auto split = TQRSplitViewController::create();
    struct Case {
        DividerStyle style;
        double width;
        bool dragging;
    };
    // Style 2 gives 5 points without dragging and style 1 gives 25 with dragging. The value 7 is
    // stored, but it keeps the width and dragging of the style before it: 25 and true after 1, 1
    // and false after 0.
    for (auto c : {Case{2, 5, false}, Case{1, 25, true}, Case{7, 25, true}, Case{0, 1, false}, Case{7, 1, false}}) {
        split->setDividerStyle(c.style);
        EXPECT_EQ(c.style, split->dividerStyle());
        EXPECT_EQ(c.width, split->splitWidth()) << c.style;
        EXPECT_EQ(c.dragging, split->allowsDraggingDivider()) << c.style;
        // The divider view takes touches exactly when dragging is allowed.
        EXPECT_EQ(c.dragging, split->dividerView()->isUserInteractionEnabled()) << c.style;
    }
}

TEST(TQRSplitViewController, LayoutPlacesPanesDividerAndButton)
{
    SplitFixture f;
    const Size full = f.split->splitViewSizeForOrientation(Orientation::LandscapeLeft);
    EXPECT_EQ("(0, 0, 1024, 748)", text({{0, 0}, full}));
    // The master takes the first 320, the divider the next 5, and the detail the remaining 1024 -
    // 325 = 699.
    EXPECT_EQ("(0, 0, 320, 748)", text(f.master->view()->frame()));
    EXPECT_EQ("(320, 0, 5, 748)", text(f.split->dividerView()->frame()));
    EXPECT_EQ("(325, 0, 699, 748)", text(f.detail->view()->frame()));
    // The 40-point button is centred on the divider, x = 320 + 5/2 - 20 = 302.5, and its top is 20
    // above the bottom edge, 748 - 20 = 728.
    EXPECT_EQ("(302.5, 728, 40, 40)", text(f.split->dividerButton()->frame()));
    auto subviews = f.split->view()->subviews();
    EXPECT_EQ(f.split->dividerButton(), subviews.back()) << "the button is in front";
    ASSERT_EQ(2u, f.split->cornerViews().size());
    // Two corner views: the first is pinned to the top, the second to the bottom; the first starts
    // at the divider's x and has its width.
    EXPECT_EQ(Autoresizing::FlexibleBottomMargin, f.split->cornerViews()[0]->autoresizingMask());
    EXPECT_EQ(Autoresizing::FlexibleTopMargin, f.split->cornerViews()[1]->autoresizingMask());
    EXPECT_EQ("(320, 0, 5, 0)", text(f.split->cornerViews()[0]->frame()));
    // After the launch sequence, the master is in its pane: no popover, no "Master" button.
    EXPECT_TRUE(f.split->isShowingMaster());
    EXPECT_EQ(nullptr, f.split->barButtonItem());
    EXPECT_EQ(nullptr, f.split->hiddenPopoverController());
}

TEST(TQRSplitViewController, DetailFirstAndStackedArrangements)
{
    SplitFixture f;
    f.split->setMasterBeforeDetail(false);
    // With the detail first, the detail keeps its 699 width at the left, the divider moves to 699
    // and the master takes the last 320.
    EXPECT_EQ("(0, 0, 699, 748)", text(f.detail->view()->frame()));
    EXPECT_EQ("(699, 0, 5, 748)", text(f.split->dividerView()->frame()));
    EXPECT_EQ("(704, 0, 320, 748)", text(f.master->view()->frame()));

    f.split->setMasterBeforeDetail(true);
    // Captured with the master first and side by side, to compare against the stacked layout and
    // against a move under style 0.
    const Rect button = f.split->dividerButton()->frame();
    f.split->setVertical(false);
    // Stacked, the split position becomes a height: master 320 tall, divider from 320 to 325,
    // detail the remaining 748 - 325 = 423.
    EXPECT_EQ("(0, 0, 1024, 320)", text(f.master->view()->frame()));
    EXPECT_EQ("(0, 320, 1024, 5)", text(f.split->dividerView()->frame()));
    EXPECT_EQ("(0, 325, 1024, 423)", text(f.detail->view()->frame()));
    EXPECT_EQ(text(button), text(f.split->dividerButton()->frame())) << "stacked: the button stays";

    f.split->setVertical(true);
    f.split->setDividerStyle(DividerStyles::Thin);
    f.split->setSplitPosition(400);
    EXPECT_EQ(text(button), text(f.split->dividerButton()->frame())) << "style 0: the button stays";
}

TEST(TQRSplitViewController, SplitPositionLimitsAndNotification)
{
    SplitFixture f;
    struct Case {
        double position;
        bool accepted;
    };
    // In landscape both panes need at least 300, so the highest position is 1024 - 5 - 300 = 719.
    // Positions 299.5 and 719.5 fall outside, and repeating the current 719 is neither taken nor
    // posted.
    for (auto c : {Case{300, true}, Case{299.5, false}, Case{719, true}, Case{719.5, false}, Case{719, false}}) {
        const double before = f.split->splitPosition();
        const int posts = f.posts;
        f.split->setSplitPosition(c.position);
        EXPECT_EQ(c.accepted ? c.position : before, f.split->splitPosition()) << c.position;
        // Each accepted move posts exactly one notification.
        EXPECT_EQ(posts + (c.accepted ? 1 : 0), f.posts) << c.position;
    }
    EXPECT_EQ(f.split.get(), f.lastSender);
    // The last accepted position, 719, leaves the detail exactly 300 wide.
    EXPECT_EQ(300, f.detailWidth());

    // Also posted while the master is not shown; the panes are not laid out then.
    f.split->setShowsMasterInLandscape(false);
    const int posts = f.posts;
    f.split->setSplitPosition(500);
    EXPECT_EQ(posts + 1, f.posts);
    EXPECT_EQ(500, f.split->splitPosition());
}

TEST(TQRSplitViewController, DelegateConstrainsAndHearsMoves)
{
    struct Delegate : TQRSplitViewControllerDelegate {
        std::optional<double> splitViewControllerConstrainSplitPosition(TQRSplitViewController&, double proposed,
                                                                        Size size) override
        {
            sizes.push_back(size);
            // Halving shows that the delegate's answer replaces the proposal.
            return proposed / 2;
        }
        void splitViewControllerWillMoveSplitToPosition(TQRSplitViewController&, double position) override
        {
            moves.push_back(position);
        }
        std::vector<Size> sizes;
        std::vector<double> moves;
    };
    SplitFixture f;
    auto delegate = std::make_shared<Delegate>();
    f.split->setDelegate(delegate);
    f.split->setSplitPosition(100); // below the limits, but the delegate's answer is taken unchanged
    EXPECT_EQ(50, f.split->splitPosition());
    ASSERT_EQ(1u, delegate->moves.size());
    EXPECT_EQ(50, delegate->moves[0]);
    // The delegate is asked against the full landscape area, 1024 by 748, and hears the final 50
    // once.
    EXPECT_EQ(1024, delegate->sizes[0].width);
    EXPECT_EQ(748, delegate->sizes[0].height);
}

TEST(TQRSplitViewController, DoubleTapClosesAndOpensTheDetailPane)
{
    SplitFixture f;
    auto flexible = View::create({0, 100, 10, 10});
    // flexible resizes both ways while leftMargin only moves; their masks show how a close
    // rewrites the autoresizing of the detail's subviews.
    flexible->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    auto leftMargin = View::create({0, 200, 10, 10});
    leftMargin->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    f.detailScreen->view()->addSubview(flexible);
    f.detailScreen->view()->addSubview(leftMargin);
    std::vector<AutoresizingMask> before;
    // The masks of all detail subviews, the screen's own bars included, are saved so they can be
    // checked after the reopen.
    for (auto& v : f.detailScreen->view()->subviews()) before.push_back(v->autoresizingMask());

    bool hiddenWhenPosted = true;
    auto token = NotificationCenter::defaultCenter().observe(
        CHANGE_SPLIT_POSITION_NOTIFICATION, [&](const Notification&) { hiddenWhenPosted = f.split->isDetailHidden(); });
    f.env.driver.doubleTap(f.buttonCenter());
    f.env.driver.advance(1);
    // Closing leaves the detail at the 45-point minimum, 1024 - 5 - 45 = 974, and keeps the old
    // 320 as previousSplitPosition.
    EXPECT_EQ(974, f.split->splitPosition());
    EXPECT_EQ(45, f.split->minViewWidth());
    EXPECT_EQ(45, f.detailWidth());
    EXPECT_TRUE(f.split->isDetailHidden());
    EXPECT_FALSE(hiddenWhenPosted) << "observers still read the pane open";
    EXPECT_EQ(320, f.split->previousSplitPosition());
    // While the pane is closed, flexible width is dropped from the view that had it and added to
    // the left-margin view.
    EXPECT_EQ(Autoresizing::FlexibleHeight, flexible->autoresizingMask());
    EXPECT_EQ(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth, leftMargin->autoresizingMask());

    f.env.driver.doubleTap(f.buttonCenter());
    f.env.driver.advance(1);
    // The second double tap returns to the saved 320 and the 300 minimum, and every mask comes
    // back unchanged.
    EXPECT_EQ(320, f.split->splitPosition());
    EXPECT_EQ(300, f.split->minViewWidth());
    EXPECT_FALSE(f.split->isDetailHidden());
    std::vector<AutoresizingMask> after;
    for (auto& v : f.detailScreen->view()->subviews()) after.push_back(v->autoresizingMask());
    EXPECT_EQ(before, after);
}

TEST(TQRSplitViewController, PanMovesTheSplitAndReopensAClosedPane)
{
    SplitFixture f;
    const Point start = f.buttonCenter();
    // A drag of 10 steps over 0.2 s.
    f.env.driver.drag(start, {start.x + 200, start.y}, 10, 0.2);
    f.env.driver.advance(1);
    // The button centre's x is 320 + 2.5 = 322.5; moving it 200 to the right gives 522.5.
    EXPECT_NEAR(522.5, f.split->splitPosition(), 0.01) << "the leading edge follows the finger's x";

    f.split->closeDetailVC();
    f.env.driver.advance(1);
    ASSERT_TRUE(f.split->isDetailHidden());
    const Point closed = f.buttonCenter();
    // The first report reopens at the old place; the change reports then follow the finger.
    f.env.driver.touchDown(closed);
    f.env.driver.touchMove({closed.x - 30, closed.y});
    EXPECT_FALSE(f.split->isDetailHidden());
    // Later moves place the split at the finger's x, ending at closed.x - 500 on release.
    f.env.driver.touchMove({closed.x - 400, closed.y});
    f.env.driver.touchMove({closed.x - 500, closed.y});
    f.env.driver.touchUp({closed.x - 500, closed.y});
    EXPECT_FALSE(f.split->isDetailHidden());
    EXPECT_NEAR(closed.x - 500, f.split->splitPosition(), 0.01);
}

TEST(TQRSplitViewController, TurnsMoveTheSplitWithinTheLimits)
{
    {
        // Open, landscape to portrait: half of 1024 would leave the detail 251 wide; it stays at 300.
        SplitFixture f(Orientation::LandscapeLeft);
        f.split->setSplitPosition(700);
        f.env.driver.setOrientation(Orientation::Portrait);
        f.env.driver.advance(1);
        // Portrait is 768 wide; half of 1024, 512, exceeds the limit 768 - 5 - 300 = 463, so 463
        // is taken.
        EXPECT_EQ(463, f.split->splitPosition());
        EXPECT_GE(f.detailWidth(), 300);
        // Portrait to landscape: half of 768.
        f.env.driver.setOrientation(Orientation::LandscapeRight);
        f.env.driver.advance(1);
        // 768 / 2 = 384, within the landscape limits.
        EXPECT_EQ(384, f.split->splitPosition());
    }
    {
        // Closed: stays closed at the new width, keeps the position of before; a double tap reopens
        // within the limits of the new size.
        SplitFixture f(Orientation::LandscapeLeft);
        f.split->setSplitPosition(700);
        f.split->closeDetailVC();
        f.env.driver.advance(1);
        f.env.driver.setOrientation(Orientation::Portrait);
        f.env.driver.advance(1);
        EXPECT_TRUE(f.split->isDetailHidden());
        // Closed in portrait, the split sits at 768 - 5 - 45 = 718, while previousSplitPosition
        // keeps 700.
        EXPECT_EQ(718, f.split->splitPosition());
        EXPECT_EQ(45, f.detailWidth());
        EXPECT_EQ(700, f.split->previousSplitPosition());
        f.env.driver.doubleTap(f.buttonCenter());
        f.env.driver.advance(1);
        EXPECT_FALSE(f.split->isDetailHidden());
        // Reopening clamps the saved 700 to the portrait limit of 463, leaving the detail 768 - 5
        // - 463 = 300 wide.
        EXPECT_EQ(463, f.split->splitPosition());
        EXPECT_EQ(300, f.detailWidth());
    }
}

// The detail pane reopened after a close fills it with what it shows: the list reaches the tool bar and
// the tool bar stands at the pane's right edge, as on a pane that was never closed, and the middle of the
// pane's right half is drawn white (the list), not black (nothing). Closed at several split positions,
// in either orientation, with and without a turn while closed, and after turning back.
TEST(TQRSplitViewController, AReopenedDetailPaneIsFilledByItsContents)
{
    struct Case {
        InterfaceOrientation start;
        double position;
        bool turnWhileClosed;
    };
    // Each position lies within the limit of its starting orientation, 719 in landscape or 463 in
    // portrait. Each case is closed, turned if asked, reopened and checked, then turned again and
    // checked once more.
    const std::vector<Case> cases = {
        {Orientation::LandscapeLeft, 320, false}, {Orientation::LandscapeLeft, 700, false},
        {Orientation::LandscapeLeft, 320, true},  {Orientation::LandscapeLeft, 500, true},
        {Orientation::LandscapeLeft, 700, true},  {Orientation::Portrait, 320, false},
        {Orientation::Portrait, 460, false},      {Orientation::Portrait, 320, true},
        {Orientation::Portrait, 460, true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(Orientation::isLandscape(c.start) ? "landscape" : "portrait") + "-" +
            std::to_string(int(c.position)) + (c.turnWhileClosed ? "-turned" : "");
        SCOPED_TRACE(name);
        SplitFixture f(c.start, true, true);
        useRendererForSnapshots();
        f.split->setSplitPosition(c.position);
        f.env.driver.advance(1);
        f.env.driver.doubleTap(f.buttonCenter());
        f.env.driver.advance(1);
        ASSERT_TRUE(f.split->isDetailHidden());
        InterfaceOrientation now = c.start;
        // Switches between portrait and landscape left from the current orientation, then advances
        // a second of driver time.
        auto turn = [&] {
            now = Orientation::isLandscape(now) ? Orientation::Portrait : Orientation::LandscapeLeft;
            f.env.driver.setOrientation(now);
            f.env.driver.advance(1);
        };
        if (c.turnWhileClosed) turn();
        f.env.driver.doubleTap(f.buttonCenter());
        f.env.driver.advance(1);
        ASSERT_FALSE(f.split->isDetailHidden());

        auto check = [&](const std::string& shot) {
            SCOPED_TRACE(shot);
            const double paneWidth = f.detailScreen->view()->bounds().width();
            // The screen view's bounds must match the navigation controller view's width, so the
            // screen itself is resized on reopening.
            EXPECT_EQ(f.detailWidth(), paneWidth);
            const Rect tools = f.detailScreen->toolBar()->frame();
            EXPECT_NEAR(44, tools.width(), 0.01);
            EXPECT_NEAR(paneWidth - 44, tools.x(), 0.01) << "the tool bar at the pane's right edge";
            EXPECT_NEAR(0, f.list->frame().x(), 0.01);
            EXPECT_NEAR(paneWidth - 44, f.list->frame().width(), 0.01) << "the list reaches the tool bar";

            const std::string path = snapshotPath(shot);
            ASSERT_TRUE(f.env.driver.snapshot(path));
            auto drawn = Bitmap::decodeFile(path);
            ASSERT_TRUE(drawn);
            const Rect pane = f.env.driver.frameInWindow(*f.detailScreen->view());
            for (double across : {0.5, 0.75}) {
                // Samples the pane's middle row at half and three quarters of the list's width,
                // offset by the pane's x in the window; both points must be near white.
                const int x = int(pane.x() + (paneWidth - 44) * across), y = int(pane.midY());
                const Color p = drawn->pixel(x, y);
                EXPECT_TRUE(p.r > 0.95 && p.g > 0.95 && p.b > 0.95) << "at " << x << "," << y << ": " << p;
            }
        };
        check("detail-pane-reopened-" + name + ".png");
        turn();
        check("detail-pane-reopened-" + name + "-then-turned.png");
    }
}

TEST(TQRSplitViewController, MasterMovesIntoThePopoverAndBack)
{
    // launchStyle is false, so the defaults apply and portrait hides the master.
    SplitFixture f(Orientation::Portrait, false);
    // Portrait with the set-up flags: the master is not shown; its first layout put it in the popover.
    EXPECT_FALSE(f.split->isShowingMaster());
    ASSERT_NE(nullptr, f.split->barButtonItem());
    EXPECT_EQ("Master", f.split->barButtonItem()->title());
    EXPECT_EQ(f.master, f.split->hiddenPopoverController()->contentViewController());
    // With the master hidden, the detail gets the whole 768 by 1004 portrait area.
    EXPECT_EQ("(0, 0, 768, 1004)", text(f.detail->view()->frame()));

    // The toggle sets the flag for the current orientation, here portrait, and brings the master
    // back into its pane.
    f.split->toggleMasterView();
    f.env.driver.advance(1);
    EXPECT_TRUE(f.split->showsMasterInPortrait());
    EXPECT_TRUE(f.split->isShowingMaster());
    EXPECT_EQ(nullptr, f.split->barButtonItem());
    EXPECT_EQ(nullptr, f.split->hiddenPopoverController());
}

// The master hears each change of its appearance once, in pairs: not before the container is on
// screen, then on its way into the popover, in the popover opened from the button, back in its pane,
// and when the container leaves the window.
TEST(TQRSplitViewController, MasterAppearanceCallsComeInPairs)
{
    ShellEnvironment env(Driver::pad(Orientation::LandscapeLeft));
    auto screen = std::make_shared<StandInScreen>("master", NavBarStyles::Label, false);
    auto master = NavigationController::create(screen);
    auto detail = NavigationController::create(std::make_shared<PlainScreen>(NavBarStyles::Label, false));
    auto split = TQRSplitViewController::create();
    split->setViewControllers({master, detail});
    // Setting the controllers while the container is not in a window calls nothing on the master.
    EXPECT_EQ("", screen->appearances);

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* heard;
    };
    // Each step clears the record, acts, advances a second and compares. The landscape flag is
    // already true again by the sixth step, so setting it calls nothing.
    const std::vector<Step> steps = {
        {"container appears", [&] { env.driver.setRootViewController(split); }, "will-appear did-appear"},
        {"toggled into the popover", [&] { split->toggleMasterView(); }, "will-disappear did-disappear"},
        {"popover opened", [&] { split->showMasterPopover(); }, "will-appear did-appear"},
        {"popover closed", [&] { split->hiddenPopoverController()->dismissPopoverAnimated(false); },
         "will-disappear did-disappear"},
        {"toggled back", [&] { split->toggleMasterView(); }, "will-appear did-appear"},
        {"shown flag set again", [&] { split->setShowsMasterInLandscape(true); }, ""},
        {"container leaves", [&] { env.driver.setRootViewController(nullptr); }, "will-disappear did-disappear"},
    };
    for (const auto& step : steps) {
        screen->appearances.clear();
        step.act();
        env.driver.advance(1);
        EXPECT_EQ(step.heard, screen->appearances) << step.what;
    }
}

TEST(TQRSplitViewController, TooFewControllersEmptyBothPanes)
{
    SplitFixture f;
    std::vector<std::string> lines;
    // The sink collects log lines so the error can be counted; it is reset to empty right
    // afterwards.
    Log::setSink([&](const std::string& line) { lines.push_back(line); });
    // A single controller is refused with one logged error and leaves both panes empty, taking the
    // earlier master and detail views out of the hierarchy.
    f.split->setViewControllers({f.master});
    Log::setSink({});
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos,
              lines[0].find("Error: TQRSplitViewController requires 2 view-controllers. (setViewControllers:)"));
    EXPECT_EQ(nullptr, f.split->masterViewController());
    EXPECT_EQ(nullptr, f.split->detailViewController());
    EXPECT_EQ(nullptr, f.master->view()->superview());
    EXPECT_EQ(nullptr, f.detail->view()->superview());
}

TEST(TQRSplitViewController, ToggleSplitOrientationHidesDividerUntilTheAnimationEnds)
{
    SplitFixture f;
    f.split->toggleSplitOrientation();
    EXPECT_FALSE(f.split->isVertical());
    // The divider hides as soon as the orientation toggles and shows again, with its first corner
    // view, after a second of driver time.
    EXPECT_TRUE(f.split->dividerView()->isHidden());
    f.env.driver.advance(1);
    EXPECT_FALSE(f.split->dividerView()->isHidden());
    EXPECT_FALSE(f.split->cornerViews()[0]->isHidden());
}

} // namespace
} // namespace morvelt::testing
