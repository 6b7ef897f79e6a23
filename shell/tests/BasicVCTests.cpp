/*
 * Drives BasicVC screens through a simulated shell environment and checks their layout and their
 * phone preview panel by comparing frame strings. Each test builds a ShellEnvironment for a pad or
 * phone driver, installs a PlainScreen or StandInScreen as the root view controller, and reads
 * frames back through framesOf or PhoneBrowser::xs. The preview tests walk the panel through its
 * off, ready and shown states, advancing the driver's clock so each 0.25 s move finishes before
 * the next step. The last tests cover panel calls made without a panel, repeated enabling,
 * re-enabling during a move, a screen released mid-move, and rotation.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/ToolBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Joins the frames of both strips, the nav bar and, when the screen has one, the tool bar into one
// string, so a case checks all of its geometry with a single EXPECT_EQ. Screens built without a
// tool bar simply have no tool part.
std::string framesOf(const BasicVC& screen)
{
    std::string out = "top " + str(screen.imgViewTop()->frame()) + " bottom " + str(screen.imgViewBottom()->frame()) +
        " nav " + str(screen.navBar()->frame());
    if (screen.toolBar()) out += " tool " + str(screen.toolBar()->frame());
    return out;
}

} // namespace

// Only constructs the screen, with no driver and no root role, so every check here must hold
// before the view loads: no nav bar exists yet, and autorotation answers true for both
// orientations asked.
TEST(BasicVC, InitialiserBuildsNoViews)
{
    auto screen = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_FALSE(screen->navBar());
    EXPECT_FALSE(screen->isPreviewShownOnPhone());
    EXPECT_FALSE(screen->isMaster());
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(Orientation::PortraitUpsideDown));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeRight));
}

// Worked pad numbers: the 5-point top strip sits at y 0, the 44-point nav bar at y 5, and the tool
// bar starts at 49 with height 999 - 49 = 950, because the bottom strip takes the last 5 of 1004.
// The tool bar hugs the left edge on the master and the right edge on the detail, at x 768 - 44 =
// 724.
TEST(BasicVC, GeometryOfStripsBarsAndToolBar)
{
    struct Case {
        DriverOptions options;
        bool master;
        bool toolbar;
        const char* frames;
    };
    const Case cases[] = {
        {Driver::pad(), true, true, "top {0,0,768,5} bottom {0,999,768,5} nav {0,5,768,44} tool {0,49,44,950}"},
        {Driver::pad(), false, true, "top {0,0,768,5} bottom {0,999,768,5} nav {0,5,768,44} tool {724,49,44,950}"},
        {Driver::pad(), true, false, "top {0,0,768,5} bottom {0,999,768,5} nav {0,5,768,44}"},
        {Driver::phone(), true, true, "top {0,0,320,5} bottom {0,455,320,5} nav {0,5,320,44} tool {0,49,44,406}"},
        {Driver::phone(), false, true, "top {0,0,320,5} bottom {0,455,320,5} nav {0,5,320,44} tool {276,49,44,406}"},
        {Driver::phone(), false, false, "top {0,0,320,5} bottom {0,455,320,5} nav {0,5,320,44}"},
    };
    for (const auto& c : cases) {
        ShellEnvironment env(c.options);
        auto screen = std::make_shared<PlainScreen>(NavBarStyles::BackButton, c.toolbar);
        screen->setIsMaster(c.master);
        env.driver.setRootViewController(screen);
        // Tags any failure in this iteration with its expected string, since all six cases share
        // the same assertions.
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(c.frames, framesOf(*screen));
        EXPECT_EQ(c.toolbar, screen->toolBar() != nullptr);
        EXPECT_EQ(env.appDelegate, AppDelegate::shared());
        // The base hides the custom button on the master pane and makes it the view-mode menu on the detail.
        EXPECT_EQ(c.master ? 0 : 1, screen->navBar()->customButtonType());
        EXPECT_EQ(c.master, screen->navBar()->customButton()->isHidden());
        // The screen itself is the delegate of both bars. The casts compare the same object
        // through its NavBarDelegate and ToolBarBtnDelegate bases, whose addresses can differ from
        // the derived pointer under multiple inheritance.
        EXPECT_EQ(screen->navBar()->delegate().get(), static_cast<NavBarDelegate*>(screen.get()));
        if (c.toolbar) {
            EXPECT_EQ(screen->toolBar()->delegate().get(), static_cast<ToolBarBtnDelegate*>(screen.get()));
        }
    }
}

// Resizing the loaded view must re-lay the subviews. In the 1024 by 300 case the bottom strip
// lands at 300 - 5 = 295, the tool bar shrinks to 295 - 49 = 246 high, and on the detail it sits
// at x 1024 - 44 = 980.
TEST(BasicVC, ViewsFollowThePaneWhenItIsResized)
{
    struct Case {
        bool master;
        Rect pane;
        const char* frames;
    };
    const Case cases[] = {
        {true, {0, 0, 320, 748}, "top {0,0,320,5} bottom {0,743,320,5} nav {0,5,320,44} tool {0,49,44,694}"},
        {false, {0, 0, 703, 748}, "top {0,0,703,5} bottom {0,743,703,5} nav {0,5,703,44} tool {659,49,44,694}"},
        {false, {0, 0, 1024, 300}, "top {0,0,1024,5} bottom {0,295,1024,5} nav {0,5,1024,44} tool {980,49,44,246}"},
    };
    for (const auto& c : cases) {
        ShellEnvironment env(Driver::pad());
        auto screen = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
        screen->setIsMaster(c.master);
        env.driver.setRootViewController(screen);
        screen->view()->setFrame(c.pane);
        EXPECT_EQ(c.frames, framesOf(*screen));
    }
}

TEST(BasicVC, ImageBorderGoesIntoBothStrips)
{
    ShellEnvironment env(Driver::phone());
    auto screen = std::make_shared<PlainScreen>(NavBarStyles::Label, false);
    env.driver.setRootViewController(screen);
    auto border = Image::named("folderBorder");
    // The one border image goes into both the top and the bottom strip.
    screen->setImageBorder(border);
    EXPECT_EQ(border, screen->imgViewTop()->image());
    EXPECT_EQ(border, screen->imgViewBottom()->image());
}

// On the pad the answer depends only on the split view. It is true just in Preview mode with the
// detail pane showing, and enabling the phone panel at the end does not turn a false answer into
// true.
TEST(BasicVC, CanPreviewFileOnTheIPad)
{
    ShellEnvironment env(Driver::pad());
    auto screen = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
    env.driver.setRootViewController(screen);
    auto& app = *env.appDelegate;
    // No split view: no detail pane to preview in.
    app.setDetailViewMode(DetailViewMode::Preview);
    EXPECT_FALSE(screen->canPreviewFile());

    auto split = TQRSplitViewController::create();
    // From here on the app has a split view, so the answer turns on the detail mode and on whether
    // the detail pane is hidden.
    app.setSplitVC(split);
    struct Case {
        DetailViewMode mode;
        bool detailHidden;
        bool can;
    };
    for (auto [mode, hidden, can] :
         {Case{DetailViewMode::Preview, false, true}, Case{DetailViewMode::Preview, true, false},
          Case{DetailViewMode::List, false, false}, Case{DetailViewMode::Archive, false, false},
          Case{DetailViewMode::None, false, false}}) {
        app.setDetailViewMode(mode);
        split->setIsDetailHidden(hidden);
        // The streamed mode and hidden flag identify which case of the table failed.
        EXPECT_EQ(can, screen->canPreviewFile()) << int(mode) << " " << hidden;
    }
    // The iPhone panel does not exist on the iPad's answer.
    app.setDetailViewMode(DetailViewMode::List);
    split->setIsDetailHidden(false);
    screen->enablePreviewOnPhone();
    EXPECT_FALSE(screen->canPreviewFile());
}

namespace {

// An iPhone browser screen with a content view where the browsers put their lists.
struct PhoneBrowser {
    explicit PhoneBrowser(ShellEnvironment& env)
    {
        // The content view starts right of the 44-point tool bar and below the 49 points taken by
        // the top strip and the nav bar. Its height gives up 54 = 49 + 5 for the strips.
        // FlexibleSize lets it follow later bounds changes, such as rotation.
        screen = std::make_shared<StandInScreen>("files", NavBarStyles::BackButton, true);
        screen->setIsMaster(true);
        env.driver.setRootViewController(screen);
        // Makes the nav bar's custom button the preview toggle, which the tests tap to enable and
        // disable the panel.
        screen->navBar()->setCustomButtonType(NavBarCustomButtonTypes::Preview);
        const Rect b = screen->view()->bounds();
        content = View::create({44, 49, b.width() - 44, b.height() - 54});
        content->setAutoresizingMask(Autoresizing::FlexibleSize);
        screen->view()->addSubview(content);
    }

    // Answers nullptr when no panel exists, which is how callers tell the off state.
    std::shared_ptr<View> panelView() const
    {
        auto panel = screen->previewOnPhone();
        return panel ? panel->view() : nullptr;
    }
    // "tool x, content x, panel x" or "... panel off".
    std::string xs() const
    {
        // Positions are truncated to int. For example, "-44 0 276" means the tool bar has slid out
        // left by its own width, the content has moved to x 0, and the panel's strip starts at 320
        // - 44 = 276.
        std::string out =
            std::to_string(int(screen->toolBar()->frame().x())) + " " + std::to_string(int(content->frame().x()));
        auto panel = panelView();
        return out + (panel ? " " + std::to_string(int(panel->frame().x())) : " off");
    }

    std::shared_ptr<StandInScreen> screen;
    std::shared_ptr<View> content;
};

} // namespace

// In ready, the tool bar leaves to the left and the panel's first 44 points take the right edge.
// Shown moves everything left by a further 276, so the panel fills from x 0. The advance calls let
// each move end before the next state begins.
TEST(BasicVC, PreviewPanelWalkOffReadyShownReadyOff)
{
    ShellEnvironment env(Driver::phone());
    PhoneBrowser browser(env);
    auto& screen = *browser.screen;
    EXPECT_FALSE(screen.canPreviewFile());
    EXPECT_EQ("0 44 off", browser.xs());

    // off -> ready, through the navigation bar's preview toggle.
    env.driver.tap(*screen.navBar()->customButton());
    ASSERT_TRUE(screen.previewOnPhone());
    EXPECT_EQ("preview", std::static_pointer_cast<StandInScreen>(screen.previewOnPhone())->kind());
    EXPECT_TRUE(screen.canPreviewFile());
    EXPECT_FALSE(screen.isPreviewShownOnPhone());
    EXPECT_EQ("-44 0 276", browser.xs());
    EXPECT_EQ("{276,49,320,406}", str(browser.panelView()->frame()));
    EXPECT_EQ(screen.view(), browser.panelView()->superview());
    // The strips and the navigation bar never move.
    EXPECT_EQ("{0,5,320,44}", str(screen.navBar()->frame()));
    EXPECT_EQ(0, screen.imgViewTop()->frame().x());
    env.driver.advance(0.25);

    // ready -> shown
    screen.showPreviewOnPhone();
    EXPECT_TRUE(screen.isPreviewShownOnPhone());
    EXPECT_EQ("-320 -276 0", browser.xs());
    env.driver.advance(0.25);

    // shown -> ready
    screen.hidePreviewOnPhone();
    EXPECT_FALSE(screen.isPreviewShownOnPhone());
    EXPECT_EQ("-44 0 276", browser.xs());
    env.driver.advance(0.25);

    // ready -> off: the tool bar comes back, the panel leaves past the right edge and goes after 0.25 s.
    auto panelView = browser.panelView();
    // A weak pointer lets the test check that the panel controller is freed once its view is
    // detached and the local strong reference is dropped.
    std::weak_ptr<BasicVC> panel = screen.previewOnPhone();
    env.driver.tap(*screen.navBar()->customButton());
    EXPECT_FALSE(screen.canPreviewFile());
    EXPECT_EQ("0 44 off", browser.xs());
    // The panel is moved to x 320, just past the right edge, but stays attached until its 0.25 s
    // move ends: it is still there at 0.24 s and gone at 0.26 s.
    EXPECT_EQ(320, panelView->frame().x());
    env.driver.advance(0.24);
    EXPECT_EQ(screen.view(), panelView->superview());
    env.driver.advance(0.02);
    EXPECT_EQ(nullptr, panelView->superview());
    panelView.reset();
    EXPECT_TRUE(panel.expired());
    EXPECT_EQ("0 44 off", browser.xs());
}

// Disabling straight from shown skips the ready state. The tool bar and the content go back to 0
// and 44 in one step while the panel leaves to the right.
TEST(BasicVC, DisablingAShownPanelBringsTheToolBarBack)
{
    ShellEnvironment env(Driver::phone());
    PhoneBrowser browser(env);
    auto& screen = *browser.screen;
    screen.enablePreviewOnPhone();
    screen.showPreviewOnPhone();
    EXPECT_EQ("-320 -276 0", browser.xs());
    auto panelView = browser.panelView();
    screen.disablePreviewOnPhone();
    EXPECT_FALSE(screen.isPreviewShownOnPhone());
    EXPECT_EQ("0 44 off", browser.xs());
    EXPECT_EQ(320, panelView->frame().x());
    env.driver.advance(0.25);
    EXPECT_EQ(nullptr, panelView->superview());

    // And it can be enabled again.
    screen.enablePreviewOnPhone();
    EXPECT_EQ("-44 0 276", browser.xs());
}

TEST(BasicVC, PanelOperationsWithoutAPanelDoNothing)
{
    ShellEnvironment env(Driver::phone());
    PhoneBrowser browser(env);
    auto& screen = *browser.screen;
    // The baseline subview count: each panel call made without a panel must leave it, and the
    // frames, unchanged.
    const size_t subviews = screen.view()->subviewCount();
    screen.showPreviewOnPhone();
    screen.hidePreviewOnPhone();
    screen.disablePreviewOnPhone();
    screen.disablePreviewOnPhoneFinish();
    EXPECT_EQ("0 44 off", browser.xs());
    EXPECT_FALSE(screen.isPreviewShownOnPhone());
    EXPECT_EQ(subviews, screen.view()->subviewCount());

    // Enabling twice makes one panel only.
    screen.enablePreviewOnPhone();
    auto first = screen.previewOnPhone();
    // A second enable while a panel exists keeps the same controller and adds no second subview.
    screen.enablePreviewOnPhone();
    EXPECT_EQ(first, screen.previewOnPhone());
    EXPECT_EQ("-44 0 276", browser.xs());
    EXPECT_EQ(subviews + 1, screen.view()->subviewCount());

    // A screen without a tool bar has no room for a panel.
    auto bare = std::make_shared<PlainScreen>(NavBarStyles::Label, false);
    bare->view();
    bare->enablePreviewOnPhone();
    EXPECT_FALSE(bare->previewOnPhone());
}

// Disabling starts the old panel's 0.25 s move, and re-enabling at 0.1 s makes a new panel while
// the old one keeps going right. When the old move ends at 0.3 s, its completion must detach only
// the old view and leave the new panel and canPreviewFile in place.
TEST(BasicVC, ReEnablingWhileTheOldPanelLeavesKeepsTheNewPanel)
{
    ShellEnvironment env(Driver::phone());
    PhoneBrowser browser(env);
    auto& screen = *browser.screen;
    screen.enablePreviewOnPhone();
    auto oldView = browser.panelView();
    screen.disablePreviewOnPhone();
    env.driver.advance(0.1);
    screen.enablePreviewOnPhone();
    auto newView = browser.panelView();
    ASSERT_NE(oldView, newView);
    EXPECT_EQ(320, oldView->frame().x()); // the leaving panel does not come back in
    env.driver.advance(0.2); // the old move has ended
    EXPECT_EQ(nullptr, oldView->superview());
    EXPECT_EQ(screen.view(), newView->superview());
    EXPECT_TRUE(screen.canPreviewFile());
    EXPECT_EQ("-44 0 276", browser.xs());
}

TEST(BasicVC, TheEndOfTheMoveToleratesAScreenAlreadyGone)
{
    std::weak_ptr<StandInScreen> weak;
    {
        ShellEnvironment env(Driver::phone());
        {
            PhoneBrowser browser(env);
            weak = browser.screen;
            browser.screen->enablePreviewOnPhone();
            browser.screen->disablePreviewOnPhone();
        }
        env.driver.setRootViewController(nullptr);
        EXPECT_TRUE(weak.expired());
        env.driver.advance(1);
    }
}

TEST(BasicVC, RotationReAnchorsAReadyPanelOnly)
{
    ShellEnvironment env(Driver::phone());
    PhoneBrowser browser(env);
    auto& screen = *browser.screen;
    screen.enablePreviewOnPhone();
    env.driver.advance(0.25);
    // In landscape the phone bounds are 480 wide, so a ready panel's strip moves to 480 - 44 = 436
    // at y 49, and the tool bar stays hidden at -44. A shown panel stays at x 0 through rotation;
    // once hidden again it returns to 320 - 44 = 276.
    env.driver.setOrientation(Orientation::LandscapeLeft);
    ASSERT_EQ(480, screen.view()->bounds().width());
    EXPECT_EQ(436, browser.panelView()->frame().x()); // the strip stands at the new right edge
    EXPECT_EQ(49, browser.panelView()->frame().y());
    EXPECT_EQ(-44, screen.toolBar()->frame().x());
    env.driver.advance(0.25);

    screen.showPreviewOnPhone();
    EXPECT_EQ(0, browser.panelView()->frame().x());
    env.driver.advance(0.25);
    env.driver.setOrientation(Orientation::Portrait);
    EXPECT_EQ(0, browser.panelView()->frame().x()); // a shown panel does not move
    env.driver.advance(1);

    // Back to ready: the strip at the right edge again.
    screen.hidePreviewOnPhone();
    EXPECT_EQ(276, browser.panelView()->frame().x());
    EXPECT_EQ(-44, screen.toolBar()->frame().x());
}
