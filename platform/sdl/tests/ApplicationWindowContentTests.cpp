/*
 * Tests ApplicationWindowContent by calling it the way SdlWindowHost does, against a simulated
 * phone from Driver. Each test builds a phone driver, makes a TurningController with a green view
 * the root view controller, and then drives the content through touches, typing, wheel steps,
 * turns, drops and minimising. The tests check what results: the frames drawn, the controls'
 * state, the scroll offsets, the orientation, the URLs handed over, and the notifications posted.
 * No SDL window is opened.
 */
#include "platform/foundation/Container.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/sdl/ApplicationWindowContent.h"
#include "platform/sdl/DocumentHandOver.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace morvelt;
namespace fs = std::filesystem;

namespace {

// Keeps every URL that the application delegate receives, and accepts each one, so the drop test
// can wait for the hand-over and read the copy's URL.
class RecordingDelegate final : public ApplicationDelegate {
public:
    bool applicationHandleOpenURL(Application&, const std::string& url) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

// Accepts every orientation, so rotate() in the tests really turns the interface instead of being
// refused by the root controller.
class TurningController final : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
};

// Draws like the host's redraw, but into a new bitmap at one pixel per point; as the first test
// shows, drawing clears needsRedraw.
std::shared_ptr<Bitmap> drawn(ApplicationWindowContent& content)
{
    const Size size = content.windowSize();
    auto frame = Bitmap::create(int(size.width), int(size.height));
    GraphicsContext context(*frame);
    content.draw(context);
    return frame;
}

class ApplicationWindowContentTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the phone driver exists before the
    // content. The root controller is installed afterwards, in the body, and its green background
    // gives the drawing tests a known colour.
    ApplicationWindowContentTest() : driver(Driver::phone())
    {
        root = std::make_shared<TurningController>();
        driver.setRootViewController(root);
        root->view()->setBackgroundColor(Color::rgba(0, 1, 0));
    }

    Driver driver;
    std::shared_ptr<ViewController> root;
    ApplicationWindowContent content;
};

} // namespace

TEST_F(ApplicationWindowContentTest, DrawsTheWindowsUnderTheStatusBarAndRedrawsOnlyAfterChanges)
{
    // The phone is 320 by 480 points. Row 10 lies under the status bar, which draws black, while
    // the centre shows the root view's green.
    EXPECT_EQ(Size(320, 480), content.windowSize());
    EXPECT_TRUE(content.needsRedraw());
    auto frame = drawn(content);
    EXPECT_EQ(Color::rgba(0, 1, 0), frame->pixel(160, 240));
    EXPECT_EQ(Color::black(), frame->pixel(160, 10)) << "the status bar";
    EXPECT_FALSE(content.needsRedraw());

    root->view()->setBackgroundColor(Color::rgba(0, 0, 1));
    EXPECT_TRUE(content.needsRedraw());
    EXPECT_EQ(Color::rgba(0, 0, 1), drawn(content)->pixel(160, 240));
    EXPECT_FALSE(content.needsRedraw());
}

TEST_F(ApplicationWindowContentTest, WhatMovesIsRedrawnEveryFrameUntilItArrives)
{
    auto box = View::create({0, 100, 100, 100});
    box->setBackgroundColor(Color::rgba(0, 0, 1));
    box->setAlpha(0);
    root->view()->addSubview(box);
    drawn(content);
    // Alpha goes from 0 to 1 over half a second. Because the box is blue over green, the blue
    // channel of a pixel equals the alpha, so frame 15 should show about 0.5 blue.
    Animation::animate(0.5, [&] { box->setAlpha(1); });

    // Each frame is drawn, a step further than the one before: the blue box over green shows its alpha.
    double previousBlue = 0;
    int steps = 0;
    for (int frame = 1; frame <= 30; ++frame) { // 0.5 s
        driver.advance(DisplayScheduler::frameInterval);
        ASSERT_TRUE(content.needsRedraw()) << "frame " << frame;
        const double blue = drawn(content)->pixel(50, 150).b;
        EXPECT_GE(blue, previousBlue) << "frame " << frame;
        if (blue > previousBlue) ++steps;
        if (frame == 15) {
            EXPECT_NEAR(0.5, blue, 0.01) << "half-way";
        }
        previousBlue = blue;
    }
    // More than 25 rising frames out of 30 shows that nearly every frame was drawn a step further,
    // not skipped.
    EXPECT_GT(steps, 25);
    driver.advance(DisplayScheduler::frameInterval);
    EXPECT_EQ(Color::rgba(0, 0, 1), drawn(content)->pixel(50, 150));
    // A further second passes with nothing animating, so the content must no longer ask to be
    // drawn.
    driver.advance(1);
    EXPECT_FALSE(content.needsRedraw()) << "nothing moves any more";
}

TEST_F(ApplicationWindowContentTest, TouchesReachTheKeyWindowAndTypingTheFocusedField)
{
    int taps = 0;
    auto button = Button::create(ButtonType::Custom, {10, 100, 100, 40});
    button->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    root->view()->addSubview(button);
    auto field = TextField::create({10, 200, 200, 30});
    root->view()->addSubview(field);
    driver.layout();
    const Point onButton = driver.centerInWindow(*button), onField = driver.centerInWindow(*field);

    content.touch(TouchPhase::Began, onButton);
    // Moving 2 points stays inside the button, so the touch still ends as a tap.
    content.touch(TouchPhase::Moved, {onButton.x + 2, onButton.y});
    content.touch(TouchPhase::Ended, {onButton.x + 2, onButton.y});
    EXPECT_EQ(1, taps);
    content.touch(TouchPhase::Began, onButton);
    content.touch(TouchPhase::Cancelled, {});
    EXPECT_EQ(1, taps) << "a cancelled touch is no tap";

    content.typeText("ignored"); // nothing has focus yet
    content.touch(TouchPhase::Began, onField);
    content.touch(TouchPhase::Ended, onField);
    ASSERT_TRUE(field->isFirstResponder());
    content.typeText("ab");
    content.typeText("ç");
    // Backspace removes the whole two-byte "ç" and Left puts the caret between a and b, so typing
    // X gives "aXb".
    content.pressKey(EditingKey::Backspace, {});
    content.pressKey(EditingKey::Left, {});
    content.typeText("X");
    EXPECT_EQ("aXb", field->text());
    content.setMarkedText("\u304b", 1); // a composition shows at the caret, the text waits for the commit
    EXPECT_EQ("aX\u304bb", field->displayedText());
    EXPECT_EQ("aXb", field->text());
    content.typeText("\u304b");
    content.pressKey(EditingKey::Home, KeyModifiers{.shift = true});
    content.pressKey(EditingKey::Copy, {});
    content.pressKey(EditingKey::End, {});
    content.pressKey(EditingKey::Paste, {});
    EXPECT_EQ("aX\u304bbaX\u304b", field->text());
}

TEST_F(ApplicationWindowContentTest, TheWheelScrollsTheInnermostScrollViewUnderThePointerThatCanMove)
{
    // A page scrolling down, holding a list scrolling down and a strip scrolling sideways.
    auto page = ScrollView::create({0, 20, 320, 460});
    page->setContentSize({320, 1000});
    auto list = ScrollView::create({0, 0, 320, 200});
    list->setContentSize({320, 300});
    auto strip = ScrollView::create({0, 300, 320, 100});
    strip->setContentSize({1000, 100});
    page->addSubview(list);
    page->addSubview(strip);
    root->view()->addSubview(page);
    driver.layout();
    const Point onList = driver.centerInWindow(*list), onStrip = driver.centerInWindow(*strip);
    auto offsets = [&] {
        std::ostringstream out;
        for (auto& s : {page, list, strip}) out << s->contentOffset().x << "," << s->contentOffset().y << " ";
        return out.str();
    };

    // The list can scroll 300 - 200 = 100 points, and the page 1000 - 460 = 540. The first wheel
    // step goes to the innermost view under the pointer that can still move.
    content.scrollWheel(onList, {0, 40});
    EXPECT_EQ("0,0 0,40 0,0 ", offsets());
    content.scrollWheel(onList, {0, 200});
    EXPECT_EQ("0,0 0,100 0,0 ", offsets()) << "kept within the list's content";
    content.scrollWheel(onList, {0, 40});
    // The list is already at 100, so this step of 40 points passes on to the page.
    EXPECT_EQ("0,40 0,100 0,0 ", offsets()) << "the list at its end leaves the wheel to the page";
    content.scrollWheel(onList, {0, -30});
    EXPECT_EQ("0,40 0,70 0,0 ", offsets());
    content.scrollWheel(driver.centerInWindow(*strip), {80, 0});
    EXPECT_EQ("0,40 0,70 80,0 ", offsets());
    // The strip only scrolls sideways, so a vertical step goes to the page, which stops at its end
    // of 540.
    content.scrollWheel(onStrip, {0, 5000});
    EXPECT_EQ("0,540 0,70 80,0 ", offsets()) << "a vertical wheel over the sideways strip moves the page";
    page->setScrollEnabled(false);
    // With the page disabled, no view under the pointer can move, so nothing changes.
    content.scrollWheel(onStrip, {0, -40});
    EXPECT_EQ("0,540 0,70 80,0 ", offsets());
}

TEST_F(ApplicationWindowContentTest, CtrlRTurnsBetweenPortraitAndLandscape)
{
    content.rotate();
    EXPECT_EQ(Orientation::LandscapeRight, Application::shared().statusBarOrientation());
    EXPECT_EQ(Size(480, 320), content.windowSize());
    // Advancing a second lets the turn finish before the drawn frame and the window's frame are
    // checked.
    driver.advance(1);
    EXPECT_EQ(Size(480, 320), drawn(content)->size());
    EXPECT_EQ(Size(480, 320), driver.window().frame().size);
    content.rotate();
    EXPECT_EQ(Orientation::Portrait, Application::shared().statusBarOrientation());
    EXPECT_EQ(Size(320, 480), content.windowSize());
}

TEST_F(ApplicationWindowContentTest, DroppedFilesReachTheDelegateAsHandedOverDocuments)
{
    const fs::path root = fs::path(::testing::TempDir()) / "dropped";
    fs::remove_all(root);
    auto container = Container::open((root / "home").string());
    ASSERT_TRUE(container.ok());
    auto previous = Container::current();
    Container::setCurrent(*container);
    // The space in the file's name checks that the URL percent-encodes it while the copy keeps the
    // plain name.
    std::ofstream((root / "report 1.pdf").string()) << "%PDF";

    auto delegate = std::make_shared<RecordingDelegate>();
    Application::shared().setDelegate(delegate);
    // With no handler set, the hand-over goes to the application delegate's handleOpenURL.
    DocumentHandOver::setHandler(nullptr);
    content.filesDropped({(root / "report 1.pdf").string()});
    EXPECT_TRUE(delegate->urls.empty()) << "the copy is made on a worker and handed over later";
    // The copy is made on a worker, so the main run loop must run for the hand-over to come back
    // to it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate->urls.empty(); }, 30));
    ASSERT_EQ(1u, delegate->urls.size());
    EXPECT_EQ("file://" + (*container)->documents() + "/Inbox/report%201.pdf", delegate->urls[0]);
    EXPECT_TRUE(fs::exists((*container)->documents() + "/Inbox/report 1.pdf"));
    // Restores the container that was current before the test, so later tests see it again.
    Container::setCurrent(previous);
}

// The window's minimise and restore are the application's background and foreground, in the platform's
// order of notifications.
TEST_F(ApplicationWindowContentTest, MinimiseAndRestorePostBackgroundAndForeground)
{
    std::vector<std::string> posted;
    std::vector<NotificationToken> tokens;
    for (const char* name : {Application::WillResignActiveNotification, Application::DidEnterBackgroundNotification,
                             Application::WillEnterForegroundNotification, Application::DidBecomeActiveNotification})
        tokens.push_back(NotificationCenter::defaultCenter().observe(
            name, [&posted](const Notification& n) { posted.push_back(n.name); }));
    // Minimising counts as going to the background: the application resigns active first, then
    // enters the background. Restoring reverses this in the mirrored order.
    content.minimised();
    EXPECT_EQ((std::vector<std::string>{Application::WillResignActiveNotification,
                                        Application::DidEnterBackgroundNotification}),
              posted);
    posted.clear();
    content.restored();
    EXPECT_EQ((std::vector<std::string>{Application::WillEnterForegroundNotification,
                                        Application::DidBecomeActiveNotification}),
              posted);
}
