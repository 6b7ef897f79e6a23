#include "browser/PreviewVC.h"
#include "browser/tests/BrowserTestSupport.h"

#include "shell/Notifications.h"

#include "platform/foundation/tests/TempFolder.h"
#include "platform/graphics/Bitmap.h"
#include "platform/services/PreviewContent.h"
#include "platform/services/PreviewController.h"
#include "platform/services/tests/PictureFiles.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

using State = PreviewController::State;

void postPreview(const std::shared_ptr<FileObject>& file)
{
    UserInfo info;
    info.set(FILE_KEY, file);
    NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, nullptr, std::move(info));
}

void settle(Driver& driver)
{
    waitForGlobalQueues();
    driver.layout();
}

// The screen's subviews besides its bar and border strips.
std::vector<std::shared_ptr<View>> contentViews(PreviewVC& screen)
{
    std::vector<std::shared_ptr<View>> views;
    for (const auto& subview : screen.view()->subviews())
        if (subview != screen.navBar() && subview != screen.imgViewTop() && subview != screen.imgViewBottom())
            views.push_back(subview);
    return views;
}

// The iPad detail pane's preview screen alone on a stack.
class PaneFixture {
public:
    explicit PaneFixture(InterfaceOrientation orientation = Orientation::Portrait) : driver(Driver::pad(orientation))
    {
        auto stack = NavigationController::create(screen);
        driver.setRootViewController(stack);
        driver.advance(1);
    }
    TempFolder tmp;
    Driver driver;
    std::shared_ptr<PreviewVC> screen = PreviewVC::create();
};

} // namespace

// On the iPad the preview fills the space between the bar and the bottom border, in both orientations;
// the pane has the look of the preview mode.
TEST(PreviewVC, PaneFramesOnThePad)
{
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        SCOPED_TRACE(int(orientation));
        PaneFixture pane(orientation);
        writeBytes(pane.tmp / "a.txt", "a");
        EXPECT_FALSE(pane.screen->previewer());
        EXPECT_TRUE(pane.driver.findByText("Preview"));
        postPreview(FileObject::fileWithPath(pane.tmp / "a.txt"));
        ASSERT_TRUE(pane.screen->previewer());
        const Size size = pane.screen->view()->bounds().size;
        EXPECT_EQ(str({0, 49, size.width, size.height - 54}), str(pane.screen->previewer()->view()->frame()));
        EXPECT_EQ(Autoresizing::FlexibleSize, pane.screen->previewer()->view()->autoresizingMask());
        settle(pane.driver);
        EXPECT_EQ(State::Text, pane.screen->previewer()->state());
    }
}

// Two files one after the other leave one preview view, that of the second file; the first controller
// is released. The data source answers one item, the shown file for any index.
TEST(PreviewVC, OnePreviewAtATime)
{
    PaneFixture pane;
    writeBytes(pane.tmp / "a.txt", "first");
    writeBytes(pane.tmp / "b.txt", "second");
    postPreview(FileObject::fileWithPath(pane.tmp / "a.txt"));
    std::weak_ptr<PreviewController> first = pane.screen->previewer();
    settle(pane.driver);
    postPreview(FileObject::fileWithPath(pane.tmp / "b.txt"));
    settle(pane.driver);
    EXPECT_TRUE(first.expired());
    const auto views = contentViews(*pane.screen);
    ASSERT_EQ(1u, views.size());
    EXPECT_EQ(pane.screen->previewer()->view(), views[0]);
    auto& previewer = *pane.screen->previewer();
    EXPECT_EQ("second", previewer.textView()->text());
    EXPECT_EQ(1, pane.screen->numberOfPreviewItemsInPreviewController(previewer));
    for (int index : {0, 1, -1, 7})
        EXPECT_EQ(URL::fileURL(pane.tmp / "b.txt"), pane.screen->previewControllerPreviewItemAtIndex(previewer, index));
}

// Clicking through photos in the pane: each shows in a new preview controller, and the load of the one
// before is cancelled and let go before the next decodes, so one decode is in memory at a time and the
// pane is decoded for its own size.
TEST(PreviewVC, ClickingThroughPhotosDecodesOneAtATime)
{
    PaneFixture pane;
    const std::string png = halvesPicture(2000, 1500)->pngData().value();
    std::vector<std::string> photos;
    for (int i = 0; i < 7; ++i) {
        photos.push_back(pane.tmp / ("photo" + std::to_string(i) + ".png"));
        writeBytes(photos.back(), png);
    }
    PreviewContent::resetDecodeCensus();
    for (const auto& photo : photos) postPreview(FileObject::fileWithPath(photo));
    settle(pane.driver);
    auto previewer = pane.screen->previewer();
    ASSERT_TRUE(previewer);
    EXPECT_EQ(photos.back(), previewer->path());
    ASSERT_EQ(State::Image, previewer->state());
    const auto census = PreviewContent::decodeCensus();
    EXPECT_EQ(1, census.peakInMemory);
    EXPECT_LE(census.finished, 2); // the first may end before the second click on a stalled machine
    const Rect area = previewer->view()->bounds();
    const Size picture = previewer->imageView()->image()->size();
    EXPECT_EQ(area.width(), picture.width); // fitted to the pane's width (4:3 in a taller pane)
    EXPECT_EQ(std::round(area.width() * 0.75), picture.height);
}

// A notice without a record of an absolute local path is ignored: the shown file stays.
TEST(PreviewVC, BadNoticesChangeNothing)
{
    PaneFixture pane;
    writeBytes(pane.tmp / "a.txt", "shown");
    postPreview(FileObject::fileWithPath(pane.tmp / "a.txt"));
    settle(pane.driver);
    auto shown = pane.screen->previewer();

    auto withPath = [](std::optional<std::string> path) {
        auto file = FileObject::fileWithPath("/x");
        file->setPath(std::move(path));
        return file;
    };
    std::vector<UserInfo> notices(6);
    notices[1].set(FILE_KEY, std::string(pane.tmp / "a.txt"));
    notices[2].set(FILE_KEY, std::shared_ptr<FileObject>());
    notices[3].set(FILE_KEY, withPath(std::nullopt));
    notices[4].set(FILE_KEY, withPath(""));
    notices[5].set(FILE_KEY, withPath("relative/a.txt"));
    for (auto& info : notices) {
        NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, nullptr, std::move(info));
        settle(pane.driver);
        EXPECT_EQ(shown, pane.screen->previewer());
        EXPECT_EQ(URL::fileURL(pane.tmp / "a.txt"), pane.screen->fileToPreview());
        EXPECT_EQ("shown", shown->textView()->text());
    }
}

// A shown file that is deleted stays shown; a slow big picture followed by a small text ends on the
// text; after clean nothing is observed and both fields are empty.
TEST(PreviewVC, LaterFilesWinAndDeletedFilesStay)
{
    PaneFixture pane;
    writeBytes(pane.tmp / "big.png", halvesPicture(3000, 2000)->pngData().value());
    writeBytes(pane.tmp / "small.txt", "small");
    postPreview(FileObject::fileWithPath(pane.tmp / "big.png"));
    postPreview(FileObject::fileWithPath(pane.tmp / "small.txt"));
    settle(pane.driver);
    EXPECT_EQ(State::Text, pane.screen->previewer()->state());
    EXPECT_EQ(pane.tmp / "small.txt", pane.screen->previewer()->path());

    ASSERT_EQ(0, ::unlink((pane.tmp / "small.txt").c_str()));
    pane.driver.advance(1);
    EXPECT_EQ("small", pane.screen->previewer()->textView()->text());

    pane.screen->clean();
    EXPECT_FALSE(pane.screen->previewer());
    EXPECT_FALSE(pane.screen->fileToPreview());
    postPreview(FileObject::fileWithPath(pane.tmp / "big.png"));
    EXPECT_FALSE(pane.screen->previewer());
}

// On the iPhone the panel is a bare view (no bar, no borders) and the preview fills it; a panel that is
// loaded but not shown loads the file all the same.
TEST(PreviewVC, PhonePanel)
{
    TempFolder tmp;
    writeBytes(tmp / "a.png", halvesPicture(40, 20)->pngData().value());
    auto store = FakeStore::create("/store");
    BrowserEnvironment env(Driver::phone(), store);
    env.maker->previewMaker = [] { return PreviewVC::create(); };
    store->enablePreviewOnPhone();
    env.driver.advance(1);
    auto panel = std::dynamic_pointer_cast<PreviewVC>(store->previewOnPhone());
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->navBar());
    EXPECT_FALSE(panel->imgViewTop());
    EXPECT_FALSE(store->isPreviewShownOnPhone());

    store->preview(FileObject::fileWithPath(tmp / "a.png"));
    settle(env.driver);
    ASSERT_TRUE(panel->previewer());
    EXPECT_EQ(str(panel->view()->bounds()), str(panel->previewer()->view()->frame()));
    EXPECT_EQ(State::Image, panel->previewer()->state());
}
