/*
 * Tests the application's launch inside a ShellEnvironment. On the iPad a split view controller
 * becomes the window's root, with a navigation stack per pane each holding a home screen; on the
 * iPhone a single master stack is the root. Each test calls finishLaunching and advances the
 * driver once before inspecting the delegate's controllers, the progress HUD, the quick message
 * and the folders. stack() renders a navigation stack as words, so a whole stack compares as one
 * string.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/QuickMessage.h"

#include "core/FileObject.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/PopoverController.h"

#include <gtest/gtest.h>

namespace morvelt::testing {
namespace {

// Joins one "kind/role" word per controller with single spaces. A controller that is not a
// StandInScreen shows as "?/detail", since the master suffix needs a screen.
std::string stack(const NavigationController& nc)
{
    std::string out;
    for (auto& vc : nc.viewControllers()) {
        auto screen = std::dynamic_pointer_cast<StandInScreen>(vc);
        out += (out.empty() ? "" : " ") + (screen ? screen->kind() : std::string("?")) +
            (screen && screen->isMaster() ? "/master" : "/detail");
    }
    return out;
}

TEST(Launch, PadPutsAHomeListOnEachPaneOfTheSplitView)
{
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        ShellEnvironment env(Driver::pad(orientation));
        auto& app = *env.appDelegate;
        // ASSERT stops the iteration here, since every accessor below relies on a finished launch.
        ASSERT_TRUE(Application::shared().finishLaunching());
        env.driver.advance(1);

        auto split = app.splitVC();
        ASSERT_TRUE(split);
        EXPECT_EQ(split, env.driver.window().rootViewController());
        EXPECT_EQ(app.masterNC(), split->masterViewController());
        EXPECT_EQ(app.detailNC(), split->detailViewController());
        EXPECT_EQ("home/master", stack(*app.masterNC()));
        EXPECT_EQ("home/detail", stack(*app.detailNC()));
        // Records the home screens the maker built, in order: the master's first, then the
        // detail's.
        EXPECT_EQ((std::vector<std::string>{"home master", "home detail"}), env.maker->calls);
        EXPECT_EQ(DetailViewMode::List, app.detailViewMode());
        EXPECT_EQ(DividerStyles::Button, split->dividerStyle());
        EXPECT_TRUE(split->showsMasterInPortrait());
        EXPECT_TRUE(split->showsMasterInLandscape());
        EXPECT_TRUE(split->isShowingMaster());
        // Streaming the orientation names the failing loop pass, as this test has no SCOPED_TRACE.
        EXPECT_EQ(nullptr, split->hiddenPopoverController()) << orientation;
        EXPECT_EQ(nullptr, split->barButtonItem()) << orientation;
        // No control titled "Master" exists, matching the absent bar button item with the master
        // shown in both orientations.
        EXPECT_FALSE(env.driver.findByText("Master"));
        EXPECT_TRUE(env.driver.isOnScreen(*app.masterNC()->view()));
        EXPECT_TRUE(env.driver.isOnScreen(*app.detailNC()->view()));

        ASSERT_TRUE(app.progressHUD());
        // The HUD hangs on the window and stays hidden until asked; the quick message sits on the
        // split's view.
        EXPECT_EQ(env.driver.windowPtr(), app.progressHUD()->superview());
        EXPECT_FALSE(app.progressHUD()->isShowing());
        ASSERT_TRUE(app.quickMessage());
        EXPECT_EQ(split->view(), app.quickMessage()->superview());
        // Each folder prepared at launch must exist as a folder; its path is printed on failure.
        for (auto& folder : {app.inbox(), app.cache(), app.xFolder()})
            EXPECT_TRUE(FileManager::isFolder(*folder->path())) << *folder->path();
    }
}

// After the launch's toggle of the master into its popover and back, both panes are on screen: a
// screen pushed on either stack appears, and disappears when popped, each call once and in pairs.
TEST(Launch, ScreensPushedOnEitherPaneAppearAndDisappearInPairs)
{
    const char* pushedAndPopped = "will-appear did-appear will-disappear did-disappear";
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft})
        for (bool animated : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "orientation " << orientation << (animated ? ", animated" : ""));
            ShellEnvironment env(Driver::pad(orientation));
            auto& app = *env.appDelegate;
            ASSERT_TRUE(Application::shared().finishLaunching());
            env.driver.advance(1);
            for (const auto& nc : {app.masterNC(), app.detailNC()}) {
                SCOPED_TRACE(nc == app.masterNC() ? "master" : "detail");
                auto home = std::dynamic_pointer_cast<StandInScreen>(nc->viewControllers().front());
                ASSERT_TRUE(home);
                EXPECT_EQ("will-appear did-appear", home->appearances);
                EXPECT_TRUE(home->isVisible());

                auto pushed = std::make_shared<StandInScreen>("browser", NavBarStyles::BackButton, false);
                nc->pushViewController(pushed, animated);
                // Advancing once before each check means the animated variant must also have
                // finished its transition by then.
                env.driver.advance(1);
                EXPECT_TRUE(pushed->isVisible());
                nc->popViewController(animated);
                env.driver.advance(1);
                EXPECT_EQ(pushedAndPopped, pushed->appearances);
                // Covered by the pushed screen, then on top again.
                EXPECT_EQ("will-appear did-appear will-disappear did-disappear will-appear did-appear",
                          home->appearances);
            }
        }
}

TEST(Launch, PhonePutsOneHomeListOnTheStack)
{
    ShellEnvironment env(Driver::phone());
    auto& app = *env.appDelegate;
    ASSERT_TRUE(Application::shared().finishLaunching());
    env.driver.advance(1);
    // On the phone there is no split and no detail stack, so the quick message moves to the master
    // stack's view.
    EXPECT_EQ(nullptr, app.splitVC());
    EXPECT_EQ(nullptr, app.detailNC());
    EXPECT_EQ(app.masterNC(), env.driver.window().rootViewController());
    EXPECT_EQ("home/master", stack(*app.masterNC()));
    EXPECT_EQ(DetailViewMode::None, app.detailViewMode());
    EXPECT_EQ(app.masterNC()->view(), app.quickMessage()->superview());
    EXPECT_EQ(env.driver.windowPtr(), app.progressHUD()->superview());
}

} // namespace
} // namespace morvelt::testing
