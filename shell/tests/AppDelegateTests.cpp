#include "shell/tests/ShellTestSupport.h"

#include "shell/QuickMessage.h"

#include "core/FileObject.h"
#include "core/FileSet.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

using namespace morvelt;
using namespace morvelt::testing;

TEST(AppDelegateHelpers, StringIsOK)
{
    struct Case {
        const char* text;
        bool ok;
    };
    for (auto [text, ok] : {Case{"", false}, Case{" ", false}, Case{"    ", false}, Case{"\t", true}, Case{" a ", true},
                            Case{"a", true}, Case{"\n", true}, Case{"  .", true}})
        EXPECT_EQ(ok, AppDelegate::stringIsOK(text)) << "\"" << text << "\"";
}

TEST(AppDelegateHelpers, ZipNameForFiles)
{
    EXPECT_EQ(std::nullopt, AppDelegate::zipNameForFiles(nullptr));
    EXPECT_EQ(std::nullopt, AppDelegate::zipNameForFiles(FileSet{}));
    EXPECT_EQ("photo.zip", AppDelegate::zipNameForFiles(FileSet{FileObject::fileWithPath("/d/photo.jpg")}));
    EXPECT_EQ("Docs.zip", AppDelegate::zipNameForFiles(FileSet{FileObject::folderWithPath("/d/Docs")}));
    EXPECT_EQ("a.tar.zip", AppDelegate::zipNameForFiles(FileSet{FileObject::fileWithPath("/d/a.tar.gz")}));
    EXPECT_EQ("Archive.zip",
              AppDelegate::zipNameForFiles(
                  FileSet{FileObject::fileWithPath("/d/photo.jpg"), FileObject::folderWithPath("/d/Docs")}));
    // Two equal records are one.
    EXPECT_EQ("photo.zip",
              AppDelegate::zipNameForFiles(
                  FileSet{FileObject::fileWithPath("/d/photo.jpg"), FileObject::fileWithPath("/d/photo.jpg")}));
}

TEST(AppDelegateHelpers, IsImage)
{
    struct Case {
        const char* name;
        bool image;
    };
    for (auto [name, image] :
         {Case{"A.JPG", true}, Case{"b.jpeg", true}, Case{"c.Png", true}, Case{"d.tiff", true}, Case{"e.tif", true},
          Case{"f.bmp", true}, Case{"g.bmpf", true}, Case{"h.ico", true}, Case{"i.cur", true}, Case{"j.xbm", true},
          Case{"a.gif", false}, Case{"noextension", false}, Case{"jpg", false}, Case{".png", false},
          Case{"x.png.txt", false}, Case{"a.", false}}) {
        auto file = FileObject::fileWithID("id", name);
        EXPECT_EQ(image, AppDelegate::isImage(*file)) << name;
    }
}

TEST(AppDelegateHelpers, UniqStringIsAnUpperCaseUUIDAndNew)
{
    std::string a = AppDelegate::uniqString(), b = AppDelegate::uniqString();
    EXPECT_NE(a, b);
    ASSERT_EQ(36u, a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ('-', a[i]) << a;
        else EXPECT_TRUE(std::isxdigit((unsigned char)a[i]) && !std::islower((unsigned char)a[i])) << a;
    }
}

TEST(AppDelegateFolders, RecordsLiveInTheContainerAndAreKept)
{
    TempContainer container;
    auto app = AppDelegate::create(std::make_shared<StandInMaker>());
    const std::string docs = container.home() + "/Documents";
    EXPECT_EQ(docs, app->documents()->path());
    EXPECT_EQ(docs + "/Inbox ", app->inbox()->path());
    EXPECT_EQ("Inbox ", app->inbox()->displayName());
    EXPECT_EQ(docs + "/.XFolder", app->xFolder()->path());
    EXPECT_EQ(container.home() + "/Library/Caches", app->cache()->path());
    EXPECT_EQ("Caches", app->cache()->displayName());
    for (auto& record : {app->documents(), app->inbox(), app->xFolder(), app->cache()})
        EXPECT_TRUE(record->isFolder()) << *record->path();
    EXPECT_EQ(app->inbox(), app->inbox());
    EXPECT_EQ(app->cache(), app->cache());
}

TEST(AppDelegateFolders, CreateIfNeededMakesMissingFoldersAndKeepsExistingOnes)
{
    TempContainer container;
    auto app = AppDelegate::create(std::make_shared<StandInMaker>());
    // Documents removed: the inbox and the XFolder come with their missing parent.
    ASSERT_TRUE(FileManager::removeItem(container.home() + "/Documents").ok());
    ASSERT_TRUE(FileManager::removeItem(container.home() + "/Library").ok());
    app->createInboxIfNeeded();
    app->createXFilesIfNeeded();
    app->createCacheIfNeeded();
    EXPECT_TRUE(FileManager::isFolder(*app->inbox()->path()));
    EXPECT_TRUE(FileManager::isFolder(*app->xFolder()->path()));
    EXPECT_TRUE(FileManager::isFolder(*app->cache()->path()));
    EXPECT_FALSE(FileManager::fileExists(*app->documents()->path() + "/Inbox"));

    // What is there stays as it is.
    ASSERT_TRUE(FileManager::writeAtomically(*app->inbox()->path() + "/kept.txt", "x").ok());
    app->createInboxIfNeeded();
    EXPECT_TRUE(FileManager::fileExists(*app->inbox()->path() + "/kept.txt"));

    // A file in the way is not replaced (and not reported).
    ASSERT_TRUE(FileManager::removeItem(*app->xFolder()->path()).ok());
    ASSERT_TRUE(FileManager::writeAtomically(*app->xFolder()->path(), "file").ok());
    app->createXFilesIfNeeded();
    EXPECT_FALSE(FileManager::isFolder(*app->xFolder()->path()));
}

TEST(AppDelegateServices, ReachedThroughTheApplicationObject)
{
    ShellEnvironment env(Driver::pad());
    EXPECT_EQ(env.appDelegate, AppDelegate::shared());
    EXPECT_EQ(DetailViewMode::None, env.appDelegate->detailViewMode());
}

namespace {

// The quick-message bar as the launch makes it: over the whole of the given parent view.
std::shared_ptr<QuickMessage> installQuickMessage(AppDelegate& app, const std::shared_ptr<View>& parent)
{
    auto bar = QuickMessage::create(parent->bounds());
    parent->addSubview(bar);
    app.setQuickMessage(bar);
    return bar;
}

} // namespace

TEST(QuickMessage, StartsHiddenAndTransparentWithAWhiteBoldCentredLabel)
{
    Driver driver;
    auto bar = QuickMessage::create({0, 0, 300, 44});
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(0, bar->alpha());
    EXPECT_FALSE(bar->isOpaque());
    EXPECT_EQ(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight, bar->autoresizingMask());
    auto label = bar->label();
    EXPECT_EQ("{10,10,280,24}", str(label->frame()));
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_EQ(Color::whiteColor(), label->textColor());
    EXPECT_EQ(TextAlignment::Center, label->textAlignment());
    EXPECT_TRUE(label->font().bold);
    bar->setFrame({0, 0, 500, 60});
    EXPECT_EQ("{10,10,480,40}", str(label->frame()));
}

TEST(QuickMessage, FrameSpansTheParentWithItsBottomFiveAboveTheParentsBottom)
{
    struct Case {
        DriverOptions options;
        const char* frame;
    };
    // The parent is the window's root view: on the iPad the split view across both panes, on the
    // iPhone the navigation stack.
    for (auto [options, frame] : {Case{Driver::pad(Orientation::LandscapeLeft), "{0,699,1024,44}"},
                                  Case{Driver::pad(), "{0,955,768,44}"}, Case{Driver::phone(), "{0,411,320,44}"},
                                  Case{Driver::phone(Orientation::LandscapeRight), "{0,251,480,44}"}}) {
        ShellEnvironment env(options);
        std::shared_ptr<ViewController> root;
        if (options.idiom == UserInterfaceIdiom::Pad) {
            auto split = TQRSplitViewController::create();
            env.appDelegate->setSplitVC(split);
            root = split;
        } else {
            auto nc = NavigationController::create(std::make_shared<PlainScreen>(NavBarStyles::Subtitled, false));
            env.appDelegate->setMasterNC(nc);
            root = nc;
        }
        env.driver.setRootViewController(root);
        auto bar = installQuickMessage(*env.appDelegate, root->view());
        auto other = View::create({0, 0, 10, 10});
        root->view()->addSubview(other); // in front of the bar until a message shows

        env.appDelegate->showQuickMesage("Done");
        EXPECT_EQ(frame, str(bar->frame()));
        EXPECT_EQ(bar, root->view()->subviews().back());
        EXPECT_EQ("Done", bar->label()->text());
    }
}

TEST(QuickMessage, KeepsItsHeightAndPlaceWhenTheDeviceTurnsWhileAMessageShows)
{
    struct Case {
        DriverOptions options;
        InterfaceOrientation turnedTo;
        const char *frame, *labelFrame;
    };
    for (const Case& c :
         {Case{Driver::pad(), Orientation::LandscapeLeft, "{0,699,1024,44}", "{10,10,1004,24}"},
          Case{Driver::pad(Orientation::LandscapeLeft), Orientation::Portrait, "{0,955,768,44}", "{10,10,748,24}"},
          Case{Driver::phone(), Orientation::LandscapeRight, "{0,251,480,44}", "{10,10,460,24}"}}) {
        ShellEnvironment env(c.options);
        // The navigation stack's view, as on the iPhone.
        auto root = NavigationController::create(std::make_shared<PlainScreen>(NavBarStyles::Subtitled, false));
        env.driver.setRootViewController(root);
        auto bar = installQuickMessage(*env.appDelegate, root->view());
        env.appDelegate->showQuickMesage("Done");
        env.driver.advance(0.5);
        env.driver.setOrientation(c.turnedTo);
        EXPECT_EQ(c.frame, str(bar->frame())) << c.turnedTo;
        EXPECT_EQ(c.labelFrame, str(bar->label()->frame())) << c.turnedTo;
        env.driver.advance(5); // gone; the next message takes the same place
        env.appDelegate->showQuickMesage("Again");
        EXPECT_EQ(c.frame, str(bar->frame())) << c.turnedTo;
    }
}

TEST(QuickMessage, FadesInOnScreenOverItsSecond)
{
    ShellEnvironment env(Driver::phone());
    useRendererForSnapshots();
    auto root = ViewController::create();
    env.driver.setRootViewController(root);
    root->view()->setBackgroundColor(Color::whiteColor());
    auto bar = installQuickMessage(*env.appDelegate, root->view());
    env.appDelegate->showQuickMesage("Archiving completed successfully");

    // A point of the box beside the text: its 0.9-black fill over the white screen, drawn at the fade's
    // alpha (0.5 half-way through the second, 1 at its end).
    const Point inBox = env.driver.frameInWindow(*bar).origin;
    const int x = int(inBox.x) + 5, y = int(inBox.y) + 22;
    struct Step {
        double advance;
        const char* name;
        double grey;
    };
    for (const Step& step : {Step{0.5, "quick-message-fading-in.png", 0.55}, Step{0.5, "quick-message.png", 0.1}}) {
        env.driver.advance(step.advance);
        const std::string path = snapshotPath(step.name);
        ASSERT_TRUE(env.driver.snapshot(path));
        auto drawn = Bitmap::decodeFile(path);
        ASSERT_TRUE(drawn);
        const Color c = drawn->pixel(x, y);
        EXPECT_NEAR(step.grey, c.r, 0.02) << step.name << ": " << c;
        EXPECT_TRUE(c.r == c.g && c.g == c.b) << step.name << ": " << c;
    }
}

TEST(QuickMessage, FadesInStaysAndFadesOut)
{
    ShellEnvironment env(Driver::phone());
    auto root = ViewController::create();
    env.driver.setRootViewController(root);
    auto bar = installQuickMessage(*env.appDelegate, root->view());

    env.appDelegate->showQuickMesage("Archiving completed successfully");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(1.0, bar->alpha()); // the model value; the fade takes 1 s on the clock
    EXPECT_TRUE(env.driver.isOnScreen(*bar->label()));
    env.driver.advance(1.99);
    EXPECT_EQ(1.0, bar->alpha());
    env.driver.advance(0.02); // hide: fading out
    EXPECT_EQ(0.0, bar->alpha());
    EXPECT_FALSE(bar->isHidden());
    env.driver.advance(0.98);
    EXPECT_FALSE(bar->isHidden());
    env.driver.advance(0.02); // the fade-out has ended
    EXPECT_TRUE(bar->isHidden());
}

TEST(QuickMessage, SecondMessageShowsAtOnceAndGoesWhenTheFirstOnesTimeIsUp)
{
    ShellEnvironment env(Driver::phone());
    auto root = ViewController::create();
    env.driver.setRootViewController(root);
    auto bar = installQuickMessage(*env.appDelegate, root->view());

    env.appDelegate->showQuickMesage("First");
    env.driver.advance(1.0);
    env.appDelegate->showQuickMesage("Second");
    EXPECT_EQ("Second", bar->label()->text());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(1.0, bar->alpha());

    env.driver.advance(1.01); // 2 s after the first: its hide fades the second text out
    EXPECT_EQ(0.0, bar->alpha());
    EXPECT_EQ("Second", bar->label()->text());
    env.driver.advance(1.0); // 3 s: the first fade-out ended, the second one's hide started
    EXPECT_TRUE(bar->isHidden());
    env.driver.advance(1.0);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(0.0, bar->alpha());
}

TEST(QuickMessage, AMessageShownDuringAFadeOutStaysForItsOwnTime)
{
    ShellEnvironment env(Driver::phone());
    auto root = ViewController::create();
    env.driver.setRootViewController(root);
    auto bar = installQuickMessage(*env.appDelegate, root->view());

    env.appDelegate->showQuickMesage("First");
    env.driver.advance(2.5); // the first one is fading out
    EXPECT_EQ(0.0, bar->alpha());
    env.appDelegate->showQuickMesage("Second");
    env.driver.advance(0.6); // the first fade-out has ended
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(1.0, bar->alpha());
    EXPECT_EQ("Second", bar->label()->text());
    env.driver.advance(1.0);
    EXPECT_EQ(1.0, bar->alpha());
    env.driver.advance(0.5); // 2.1 s after the second: its own hide fades it out
    EXPECT_EQ(0.0, bar->alpha());
    EXPECT_FALSE(bar->isHidden());
    env.driver.advance(1.0);
    EXPECT_TRUE(bar->isHidden());
}

TEST(QuickMessage, ABarReleasedBeforeItsTimersDoesNotCrash)
{
    Driver driver;
    auto root = ViewController::create();
    driver.setRootViewController(root);
    auto bar = QuickMessage::create({0, 0, 320, 44});
    root->view()->addSubview(bar);
    bar->showWithText("Gone soon");
    driver.advance(2.5);
    bar->removeFromSuperview();
    std::weak_ptr<QuickMessage> weak = bar;
    bar.reset();
    EXPECT_TRUE(weak.expired()); // pending timers and animations do not hold the bar
    driver.advance(5);
}

TEST(ProgressHUD, ASecondShowOnlyChangesTheText)
{
    ShellEnvironment env(Driver::pad());
    auto root = ViewController::create();
    env.driver.setRootViewController(root);
    auto& window = env.driver.window();
    auto hud = ProgressOverlay::create(window.bounds());
    window.addSubview(hud);
    env.appDelegate->setProgressHUD(hud);

    env.appDelegate->showProgressHUDWithText("Loading");
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ("Loading", hud->labelText());
    EXPECT_EQ(hud, window.subviews().back());

    auto later = View::create({0, 0, 10, 10});
    window.addSubview(later);
    env.driver.advance(0.1); // in the middle of the fade-in
    env.appDelegate->showProgressHUDWithText("UnZIP");
    EXPECT_EQ("UnZIP", hud->labelText());
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(later, window.subviews().back()); // no second show brought it to the front

    // It covers the window and takes every touch while it shows.
    env.driver.advance(1);
    auto button = Button::create(ButtonType::Custom, {100, 100, 100, 100});
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    root->view()->addSubview(button);
    env.driver.tap(Point{150, 170});
    EXPECT_EQ(0, taps);

    env.appDelegate->hideProgressHUD();
    EXPECT_FALSE(hud->isShowing());
    env.driver.advance(1);
    EXPECT_TRUE(hud->isHidden());
    env.driver.tap(Point{150, 170});
    EXPECT_EQ(1, taps);

    // After a hide has started, the next call shows it again.
    env.appDelegate->showProgressHUDWithText("Creating ZIP");
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->isHidden());
    EXPECT_EQ(hud, window.subviews().back());
}

// The overlay is shared: it shows while any of its users (the screens and jobs that showed it) still has
// it shown. A user's hide takes only that user away; a user shown twice counts once; a user that is gone
// counts no more; the calls without a user are one user of their own.
TEST(ProgressHUD, ItHidesWhenTheLastOfItsUsersHidesIt)
{
    ShellEnvironment env(Driver::pad());
    env.driver.setRootViewController(ViewController::create());
    auto hud = ProgressOverlay::create(env.driver.window().bounds());
    env.driver.window().addSubview(hud);
    auto& app = *env.appDelegate;
    app.setProgressHUD(hud);
    auto listing = std::make_shared<int>(), download = std::make_shared<int>(), gone = std::make_shared<int>();

    app.showProgressHUDWithText("Loading", listing);
    app.showProgressHUDWithText("Downloading", download);
    app.showProgressHUDWithText("Downloading", download);
    app.hideProgressHUD(listing); // a listing for a browser that is gone returns
    EXPECT_TRUE(hud->isShowing()) << "the download still runs";
    EXPECT_EQ("Downloading", hud->labelText());
    app.hideProgressHUD(listing);
    EXPECT_TRUE(hud->isShowing()) << "a second hide of one user takes nobody else away";
    app.hideProgressHUD(download);
    EXPECT_FALSE(hud->isShowing()) << "shown twice, hidden once";

    app.showProgressHUDWithText("Loading", gone);
    app.showProgressHUDWithText("Saving", download);
    gone.reset();
    app.hideProgressHUD(download);
    EXPECT_FALSE(hud->isShowing()) << "a user that is gone without hiding keeps it up no more";

    app.showProgressHUDWithText("Opening");
    app.showProgressHUDWithText("Saving", download);
    app.hideProgressHUD();
    EXPECT_TRUE(hud->isShowing());
    app.hideProgressHUD(download);
    EXPECT_FALSE(hud->isShowing());
}

TEST(AppDelegateServices, PopoverBackgroundStylesWithTheirImagesAndInsets)
{
    ShellEnvironment env(Driver::pad());
    PopoverBackgroundStyles::resetForTesting();
    env.appDelegate->initPopoverBgViews();
    ASSERT_TRUE(PopoverBackgroundStyles::has(PopoverBgViewToolbarDark));
    ASSERT_TRUE(PopoverBackgroundStyles::has(PopoverBgViewToolbarRed));
    const auto& dark = PopoverBackgroundStyles::style(PopoverBgViewToolbarDark);
    EXPECT_EQ("ToolbarDarkPopoverArrow", dark.arrowImageName);
    EXPECT_EQ("ToolbarDarkPopoverBg", dark.backgroundImageName);
    EXPECT_EQ((EdgeInsets{10, 20, 20, 20}), dark.capInsets);
    EXPECT_EQ((EdgeInsets{3, 5, 18, 5}), dark.contentViewInsets);
    EXPECT_EQ((EdgeInsets{0, 4, 13, 4}), dark.shadowInsets);
    const auto& red = PopoverBackgroundStyles::style(PopoverBgViewToolbarRed);
    EXPECT_EQ("ToolbarRedPopoverArrow", red.arrowImageName);
    EXPECT_EQ("ToolbarRedPopoverBg", red.backgroundImageName);
    EXPECT_EQ((EdgeInsets{10, 20, 20, 20}), red.capInsets);
    EXPECT_EQ((EdgeInsets{3, 5, 15, 5}), red.contentViewInsets);
    EXPECT_EQ((EdgeInsets{0, 4, 13, 4}), red.shadowInsets);
    PopoverBackgroundStyles::resetForTesting();
}

TEST(QuickMessage, DrawsARoundedTranslucentBlackBoxWithAFaintWhiteEdge)
{
    Driver driver;
    auto bar = QuickMessage::create({0, 0, 200, 44});
    bar->setHidden(false);
    bar->setAlpha(1);
    auto bitmap = Bitmap::create(202, 46); // room to see where the box ends
    {
        GraphicsContext context(*bitmap);
        bar->drawRect(context, bar->bounds());
    }
    auto near = [](double a, double b) { return std::abs(a - b) < 0.03; };
    Color middle = bitmap->pixel(100, 22);
    EXPECT_TRUE(near(0, middle.r) && near(QuickMessage::boxAlpha, middle.a)) << middle;
    // The 1-point edge along the top: white at 0.25, half of its width inside the first row, over the
    // black fill.
    Color edge = bitmap->pixel(100, 0);
    const double stroke = 0.25 / 2;
    EXPECT_NEAR(stroke / (stroke + (1 - stroke) * QuickMessage::boxAlpha), edge.r, 0.02) << edge;
    EXPECT_GT(edge.a, 0.3);
    // Rounded corners leave the very corner clear; the box is one point narrower and lower than the
    // rectangle, so its edge ends half-way into the last column and row.
    EXPECT_EQ(0, bitmap->pixel(0, 0).a);
    EXPECT_LT(bitmap->pixel(199, 20).a, middle.a);
    EXPECT_EQ(0, bitmap->pixel(200, 20).a);
    EXPECT_EQ(0, bitmap->pixel(100, 44).a);
}
