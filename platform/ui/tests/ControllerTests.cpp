/*
 * Checks view-controller life cycle, rotation, navigation stacks, modal presentation and the
 * application delegate. All of it is driven through a Driver that owns the window and lets a test
 * set the orientation, advance time, tap and read frames. Screen1 appends each callback it
 * receives to a string owned by the test, so one string comparison checks the full order of events
 * across several controllers. Its rotation callbacks also record the view's width and, for
 * willAnimate, whether an animation of the passed duration is running. NavWatcher adds navigation
 * delegate events to the same string, and AppLog records application delegate calls in its own.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationControllerDelegate.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

// Logs its callbacks, with the frame of its view where the order matters.
struct Screen1 : ViewController {
    std::string name;
    // Points at a string owned by the test, which must outlive this controller's callbacks.
    std::string* log;
    // Read by shouldAutorotate: when false, only portrait orientations are accepted.
    bool allowsLandscape = true;
    Screen1(std::string n, std::string* l) : name(std::move(n)), log(l) {}
    void viewDidLoad() override { *log += name + ".load "; }
    void viewWillAppear(bool a) override
    {
        ViewController::viewWillAppear(a);
        *log += name + ".willAppear ";
    }
    void viewDidAppear(bool a) override
    {
        ViewController::viewDidAppear(a);
        *log += name + ".didAppear ";
    }
    void viewWillDisappear(bool a) override
    {
        ViewController::viewWillDisappear(a);
        *log += name + ".willDisappear ";
    }
    void viewDidDisappear(bool a) override
    {
        ViewController::viewDidDisappear(a);
        *log += name + ".didDisappear ";
    }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override
    {
        return allowsLandscape || Orientation::isPortrait(o);
    }
    // Logs the width before layout for the new orientation, e.g. w768 when a portrait pad starts
    // to turn.
    void willRotateToInterfaceOrientation(InterfaceOrientation o, double) override
    {
        *log += name + ".willRotate(" + std::to_string(o) + " w" + std::to_string(int(view()->frame().width())) + ") ";
    }
    // " animated" appears only when this runs inside an animation whose duration equals d, which
    // shows that the layout change is animated together with the callback.
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double d) override
    {
        *log += name + ".willAnimate(" + std::to_string(o) + " w" + std::to_string(int(view()->frame().width())) +
            (Animation::isAnimating() && Animation::currentDuration() == d ? " animated" : "") + ") ";
    }
    // Logs the old orientation next to the status bar's, which has already changed by then.
    void didRotateFromInterfaceOrientation(InterfaceOrientation o) override
    {
        *log += name + ".didRotate(from " + std::to_string(o) + " bar " +
            std::to_string(Application::shared().statusBarOrientation()) + ") ";
    }
};

TEST(ViewController, ViewIsLoadedLazilyOnceAndFillsTheApplicationFrame)
{
    Driver driver;
    std::string log;
    auto vc = std::make_shared<Screen1>("a", &log);
    // Nothing loads until view() is first called. The second call returns the same view without
    // loading it again.
    EXPECT_FALSE(vc->isViewLoaded());
    auto view = vc->view();
    EXPECT_EQ(view, vc->view());
    EXPECT_EQ("a.load ", log);
    EXPECT_EQ(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight, view->autoresizingMask());
    EXPECT_EQ(vc, view->viewController());
    driver.setRootViewController(vc);
    // A root view fills the application frame: the 768 × 1024 screen less the 20-point status bar
    // at the top.
    EXPECT_EQ((Rect{0, 20, 768, 1004}), view->frame());
    EXPECT_EQ("a.load a.willAppear a.didAppear ", log);
}

TEST(Rotation, WillRotateThenLayoutThenCallbacksThenDeviceNotification)
{
    Driver driver;
    std::string log;
    auto vc = std::make_shared<Screen1>("root", &log);
    driver.setRootViewController(vc);
    auto strip = View::create({0, 0, 768, 44});
    strip->setAutoresizingMask(Autoresizing::FlexibleWidth);
    // strip is flexible in width only, so its width in the device log shows whether the new layout
    // is done by the time the notification is posted.
    vc->view()->addSubview(strip);
    auto token =
        NotificationCenter::defaultCenter().observe(Device::OrientationDidChangeNotification, [&](const Notification&) {
            log += "device(" + std::to_string(Device::current().orientation()) + " bar " +
                std::to_string(Application::shared().statusBarOrientation()) + " strip " +
                std::to_string(int(strip->frame().width())) + ") ";
        });
    log.clear();
    driver.setOrientation(Orientation::LandscapeLeft);
    // The expected order starts with willRotate at the old width 768, then willAnimate at the new
    // width 1024 inside the rotation animation. Next comes didRotate with the old orientation
    // (logged as 1) and the status bar already at 4. The device notice comes last, after layout.
    EXPECT_EQ("root.willRotate(4 w768) root.willAnimate(4 w1024 animated) root.didRotate(from 1 bar 4) "
              "device(4 bar 4 strip 1024) ",
              log);
    // The window turns to 1024 × 768 while the screen's bounds stay portrait. The application
    // frame, given in screen terms, is therefore 768 − 20 = 748 wide.
    EXPECT_EQ((Rect{0, 0, 1024, 768}), driver.window().frame());
    EXPECT_EQ((Rect{0, 20, 1024, 748}), vc->view()->frame());
    EXPECT_EQ((Rect{0, 0, 768, 1024}), Screen::mainScreen().bounds()); // the screen keeps its portrait bounds
    EXPECT_EQ(748, Screen::mainScreen().applicationFrame().width());

    // The same orientation again, or one the front screen refuses: only the device notice.
    log.clear();
    // Repeating the same orientation sends no controller callbacks. For a refused LandscapeRight
    // (3) the device notice still reports 3, while the status bar stays at 4.
    driver.setOrientation(Orientation::LandscapeLeft);
    vc->allowsLandscape = false;
    driver.setOrientation(Orientation::LandscapeRight);
    EXPECT_EQ("device(4 bar 4 strip 1024) device(3 bar 4 strip 1024) ", log);
}

TEST(Rotation, ReachesPresentedScreensAndTheTopOfNavigationStacks)
{
    // A phone driver: 320 points wide in portrait, 480 in landscape.
    Driver driver(Driver::phone());
    std::string log;
    auto root = std::make_shared<Screen1>("root", &log);
    auto nav = NavigationController::create(root);
    driver.setRootViewController(nav);
    auto modal = std::make_shared<Screen1>("modal", &log);
    nav->presentViewController(modal, false);
    log.clear();
    driver.setOrientation(Orientation::LandscapeRight);
    // Each phase reaches the navigation stack's top, then the presented controller, before the
    // next phase starts.
    EXPECT_EQ("root.willRotate(3 w320) modal.willRotate(3 w320) root.willAnimate(3 w480 animated) "
              "modal.willAnimate(3 w480 animated) root.didRotate(from 1 bar 3) modal.didRotate(from 1 bar 3) ",
              log);
}

struct NavWatcher : NavigationControllerDelegate {
    std::string* log;
    void navigationControllerWillShowViewController(NavigationController&, ViewController& vc, bool) override
    {
        *log += "willShow(" + static_cast<Screen1&>(vc).name + ") ";
    }
    void navigationControllerDidShowViewController(NavigationController&, ViewController& vc, bool) override
    {
        *log += "didShow(" + static_cast<Screen1&>(vc).name + ") ";
    }
};

TEST(Navigation, PushPopAndPopToRootWithAppearanceOrder)
{
    Driver driver;
    std::string log;
    auto root = std::make_shared<Screen1>("root", &log);
    auto nav = NavigationController::create(root);
    auto watcher = std::make_shared<NavWatcher>();
    watcher->log = &log;
    nav->setDelegate(watcher);
    driver.setRootViewController(nav);
    EXPECT_EQ("root.load root.willAppear root.didAppear ", log);
    // The root sits under the 44-point navigation bar, so it is 1004 − 44 = 960 high, with y
    // measured in the navigation controller's view.
    EXPECT_EQ((Rect{0, 44, 768, 960}), root->view()->frame());
    nav->setNavigationBarHidden(true);
    // With the bar hidden, the root takes the whole 1004-point area.
    EXPECT_EQ((Rect{0, 0, 768, 1004}), root->view()->frame());

    log.clear();
    auto a = std::make_shared<Screen1>("a", &log);
    nav->pushViewController(a, true);
    EXPECT_EQ(nav, a->navigationController());
    // An animated push loads the new controller and sends the will- events and willShow at once.
    // The did- events wait for the transition to end.
    EXPECT_EQ("a.load root.willDisappear a.willAppear willShow(a) ", log);
    EXPECT_EQ(a->view()->superview(), nav->view()); // the views swap at once
    EXPECT_EQ(nullptr, root->view()->superview());
    driver.advance(NavigationController::transitionDuration);
    EXPECT_EQ("a.load root.willDisappear a.willAppear willShow(a) root.didDisappear a.didAppear didShow(a) ", log);

    auto b = std::make_shared<Screen1>("b", &log);
    nav->pushViewController(b, false);
    log.clear();
    // popToRoot returns the popped controllers bottom first and clears their navigationController.
    // Only the top (b) and the root get appearance callbacks; a gets none.
    auto popped = nav->popToRootViewController(false);
    ASSERT_EQ(2u, popped.size());
    EXPECT_EQ(a, popped[0]);
    EXPECT_EQ(nullptr, b->navigationController());
    EXPECT_EQ("b.willDisappear root.willAppear willShow(root) b.didDisappear root.didAppear didShow(root) ", log);
    // Popping when only the root is left returns nullptr and keeps the root.
    EXPECT_EQ(nullptr, nav->popViewController(true)); // the root stays
    EXPECT_EQ(1u, nav->viewControllers().size());

    // Off screen the views swap silently.
    auto offscreen = NavigationController::create(std::make_shared<Screen1>("x", &log));
    log.clear();
    // On a stack not shown in a window, a push loads nothing and sends no callbacks, so the log
    // stays empty.
    offscreen->pushViewController(std::make_shared<Screen1>("y", &log), false);
    EXPECT_EQ("", log);
}

TEST(Navigation, AChangeWithinAnAnimatedChangeDropsItsEnd)
{
    struct Case {
        const char* name;
        std::function<void(NavigationController&, std::string*)> second; // 0.1 s into pushing "a"
        const char* log; // from the second change on
    };
    // Each case starts a second change 0.1 s into the animated push of a. That push's end is never
    // delivered: a gets no didAppear. root's pending didDisappear comes only in the push case,
    // before b's events, because only then does root stay off screen.
    for (const Case& c : std::vector<Case>{
             {"pop back", [](NavigationController&nav, std::string*) { nav.popViewController(true); },
              "a.willDisappear root.willAppear willShow(root) "
              "a.didDisappear root.didAppear didShow(root) "},
             {"push another",
              [](NavigationController&nav, std::string*log) {
                  nav.pushViewController(std::make_shared<Screen1>("b", log), true);
              },
              "b.load root.didDisappear a.willDisappear b.willAppear willShow(b) "
              "a.didDisappear b.didAppear didShow(b) "},
         }) {
        Driver driver;
        std::string log;
        auto nav = NavigationController::create(std::make_shared<Screen1>("root", &log));
        auto watcher = std::make_shared<NavWatcher>();
        watcher->log = &log;
        nav->setDelegate(watcher);
        driver.setRootViewController(nav);
        nav->pushViewController(std::make_shared<Screen1>("a", &log), true);
        driver.advance(0.1);
        log.clear();
        c.second(*nav, &log);
        driver.advance(NavigationController::transitionDuration);
        // The extra second lets anything still scheduled fire, so a late did- event from the first
        // push would show in the log.
        driver.advance(1);
        EXPECT_EQ(c.log, log) << c.name << ": \"a\" never appears, \"root\" disappears only once it is gone";
    }
}

TEST(Modal, FullScreenAndFormSheetPresentation)
{
    Driver driver;
    std::string log;
    auto root = std::make_shared<Screen1>("root", &log);
    driver.setRootViewController(root);
    // A window-wide view added after the root; the presentation must keep it in front.
    auto overlay = View::create(driver.window().bounds()); // made at launch, stays in front
    overlay->setHidden(true);
    driver.window().addSubview(overlay);

    log.clear();
    auto full = std::make_shared<Screen1>("full", &log);
    bool completed = false;
    // An animated full-screen presentation sends load and the will- events at once. The
    // completion, full.didAppear and then root.didDisappear come after presentationDuration.
    root->presentViewController(full, true, [&] { completed = true; });
    EXPECT_EQ("full.load root.willDisappear full.willAppear ", log);
    EXPECT_EQ(root, full->presentingViewController());
    EXPECT_EQ(full, root->presentedViewController());
    EXPECT_EQ((Rect{0, 20, 768, 1004}), full->view()->frame());
    auto subviews = driver.window().subviews();
    // The presented view goes in just below the overlay rather than on top of it.
    EXPECT_EQ(overlay, subviews.back());
    EXPECT_EQ(full->view(), subviews[subviews.size() - 2]);
    EXPECT_FALSE(completed);
    driver.advance(ViewController::presentationDuration);
    EXPECT_TRUE(completed);
    EXPECT_EQ("full.load root.willDisappear full.willAppear full.didAppear root.didDisappear ", log);

    log.clear();
    // A non-animated dismissal sends both will- events, then both did- events, and takes the
    // presented view out of the window.
    full->dismissViewController(false); // called on the presented one: its presenter dismisses it
    EXPECT_EQ("full.willDisappear root.willAppear full.didDisappear root.didAppear ", log);
    EXPECT_EQ(nullptr, root->presentedViewController());
    EXPECT_EQ(nullptr, full->view()->window());

    log.clear();
    auto sheet = std::make_shared<Screen1>("sheet", &log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    // A form sheet keeps its presenter on screen, so root gets no disappear callbacks.
    EXPECT_EQ("sheet.load sheet.willAppear sheet.didAppear ", log); // the presenter stays visible
    auto container = sheet->presentationContainerView();
    ASSERT_TRUE(container);
    // The sheet is 540 × 620, centred in the application frame: x = (768 − 540) / 2 = 114 and y =
    // 20 + (1004 − 620) / 2 = 212.
    EXPECT_EQ((Rect{114, 212, 540, 620}), driver.frameInWindow(*container));
    EXPECT_EQ((Rect{0, 0, 540, 620}), sheet->view()->frame());
    // Touches outside the sheet reach nothing behind it.
    EXPECT_NE(root->view(), driver.window().hitTest({20, 100}, nullptr));
    driver.setOrientation(Orientation::LandscapeLeft);
    // In landscape: x = (1024 − 540) / 2 = 242 and y = 20 + (748 − 620) / 2 = 84.
    EXPECT_EQ((Rect{242, 84, 540, 620}), driver.frameInWindow(*container)); // still centred
    root->dismissViewController(false);
    EXPECT_EQ(nullptr, sheet->view()->window());

    // On the iPhone a form sheet is full screen.
    Driver phone(Driver::phone());
    auto phoneRoot = ViewController::create();
    phone.setRootViewController(phoneRoot);
    auto phoneSheet = ViewController::create();
    phoneSheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    phoneRoot->presentViewController(phoneSheet, false);
    // On the phone driver the form sheet fills the 320 × 460 application frame below the status
    // bar.
    EXPECT_EQ((Rect{0, 20, 320, 460}), phoneSheet->view()->frame());
}

struct AppLog : ApplicationDelegate {
    std::string log;
    bool applicationDidFinishLaunchingWithOptions(Application&, const UserInfo&) override
    {
        log += "launch ";
        return true;
    }
    bool applicationHandleOpenURL(Application&, const std::string& url) override
    {
        log += "open(" + url + ") ";
        return true;
    }
    void applicationWillEnterForeground(Application&) override { log += "foreground "; }
    void applicationDidEnterBackground(Application&) override { log += "background "; }
};

TEST(ApplicationLifecycle, DelegateFirstThenNotificationAndOpenURLThroughTheHook)
{
    Driver driver;
    auto& app = Application::shared();
    auto delegate = std::make_shared<AppLog>();
    app.setDelegate(delegate);
    auto token = NotificationCenter::defaultCenter().observe(Application::WillEnterForegroundNotification,
                                                             [&](const Notification& n) {
                                                                 EXPECT_EQ(&app, n.sender);
                                                                 delegate->log += "notice ";
                                                             });
    EXPECT_TRUE(app.finishLaunching());
    app.enterBackground();
    app.enterForeground();
    EXPECT_TRUE(app.handleOpenURL("db-abc://1/connect"));
    // The delegate hears of the foreground change before notification observers do, and
    // handleOpenURL reaches the delegate with the URL unchanged.
    EXPECT_EQ("launch background foreground notice open(db-abc://1/connect) ", delegate->log);

    // openURL goes only to the installed handler. With none it returns false; with one it returns
    // the handler's answer and passes the URL through.
    EXPECT_FALSE(app.openURL("https://example.org")); // no handler installed
    std::string opened;
    app.setOpenURLHandler([&](const std::string& url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(app.openURL("https://example.org"));
    EXPECT_EQ("https://example.org", opened);

    // A default Driver acts as a pad, and its window is the application's key window.
    EXPECT_EQ(UserInterfaceIdiom::Pad, Device::current().userInterfaceIdiom());
    EXPECT_EQ(&driver.window(), app.keyWindow().get());
}

} // namespace
} // namespace morvelt
