/*
 * Renders shell screens through the test driver into PNG snapshots and checks both the pictures
 * and the frames behind them. A helper dresses a BasicVC the way a local-folder browser would: bar
 * images, orange label text, a white list area between the bars, and tool-bar images with some
 * buttons enabled. The iPad test puts two such screens side by side. The iPhone tests show one
 * screen in each orientation and slide the preview panel in. Each test then decodes the saved file
 * and samples its pixels. Every test calls useRendererForSnapshots after building the environment
 * and before taking a snapshot.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/ToolBar.h"

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// What a local-folder browser's customizeInterface gives the shared views.
void customizeLikeAFolderBrowser(BasicVC& screen, const std::string& title, const std::string& path)
{
    // The border image is kept because its bitmap later becomes the pattern colour of the tool-bar
    // button titles.
    auto border = Image::named("folderBorder");
    screen.setImageBorder(border);
    auto bar = screen.navBar();
    bar->setBackgroundImage(Image::named("navBarBG"));
    bar->setIconImage(Image::named("folderNavBarIcon"));
    bar->setBackButtonImage(Image::named("backBtnFolder"));
    bar->setViewModeButtonImage(Image::named("listBtnFolder"));
    bar->setSettingsButtonImage(Image::named("settingsBtnFolder"));
    bar->setPreviewButtonImage(Image::named("previewBtnFolder"));
    bar->setLabelTextColor(Color::rgba(1, 0.5, 0)); // the platform's orange
    bar->setLabelText(title);
    bar->setSubLabelText(path);
    // The area the browsers give their lists.
    auto view = screen.view();
    const Rect b = view->bounds();
    // A screen built without a tool bar gives it zero width.
    const double toolWidth = screen.toolBar() ? screen.toolBar()->frame().width() : 0;
    const double x = screen.isMaster() ? toolWidth : 0;
    const double y = screen.navBar()->frame().maxY();
    // The list area lies below the navigation bar and above the bottom image view, narrowed by the
    // tool bar's width. Only a master is shifted right by that width, since a detail's tool bar
    // stands at its right edge. For a 320-wide master with a 44-wide tool bar, the list starts at
    // x 44 and is 276 wide.
    auto content =
        View::create({x, y, b.width() - toolWidth, b.height() - y - screen.imgViewBottom()->frame().height()});
    content->setBackgroundColor(Color::whiteColor());
    content->setAutoresizingMask(Autoresizing::FlexibleSize);
    view->addSubview(content);
    if (auto tools = screen.toolBar()) {
        tools->setImage(Image::named("addBtnFolder"), ToolBarBtnTags::Add);
        tools->setImage(Image::named("shareBtnFolder"), ToolBarBtnTags::Share);
        tools->setImage(Image::named("ccpBtnFolder"), ToolBarBtnTags::Copy);
        tools->setImage(Image::named("archiveBtnFolder"), ToolBarBtnTags::Archive);
        tools->setImage(Image::named("deleteBtnFolder"), ToolBarBtnTags::Delete);
        tools->setImage(Image::named("helpBtnFolder"), ToolBarBtnTags::Help);
        tools->setButtonTitleColor(Color::withPattern(border->bitmap()));
        // Only Add, Copy and Help are enabled; the other three buttons keep whatever state the
        // tool bar gives them.
        for (int tag : {ToolBarBtnTags::Add, ToolBarBtnTags::Copy, ToolBarBtnTags::Help}) tools->setEnabled(true, tag);
    }
}

// Two screens side by side, as the split view will hold them.
class SideBySide : public ViewController {
public:
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        const Rect b = view()->bounds();
        view()->setBackgroundColor(Color::black());
        master = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
        master->setIsMaster(true);
        detail = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
        // The master fills the left 320 points and the detail starts at 325, leaving a 5-point
        // strip of the black background between them, as wide as the split's button-style divider.
        master->view()->setFrame({0, 0, 320, b.height()});
        detail->view()->setFrame({325, 0, b.width() - 325, b.height()});
        view()->addSubview(master->view());
        view()->addSubview(detail->view());
        // Dressed after the frames are set, so each list area is computed from the pane's final
        // bounds.
        customizeLikeAFolderBrowser(*master, "My Files", "/My Files");
        customizeLikeAFolderBrowser(*detail, "Docs", "/My Files/Docs");
    }
    std::shared_ptr<PlainScreen> master, detail;
};

bool isPNG(const std::string& path)
{
    auto data = FileManager::readFile(path);
    // Bytes 1 to 3 of a PNG file spell "PNG"; files of 8 bytes or fewer are rejected before the
    // comparison.
    return data && data->size() > 8 && data->compare(1, 3, "PNG") == 0;
}

} // namespace

TEST(Snapshot, BaseScreensOnTheIPad)
{
    ShellEnvironment env(Driver::pad(Orientation::LandscapeLeft));
    useRendererForSnapshots();
    auto screens = std::make_shared<SideBySide>();
    env.driver.setRootViewController(screens);
    // Advancing one second lets the first layout settle before the picture is taken.
    env.driver.advance(1);
    const std::string path = snapshotPath("base-screen-ipad.png");
    ASSERT_TRUE(env.driver.snapshot(path));
    EXPECT_TRUE(isPNG(path));
    auto picture = Bitmap::decodeFile(path);
    ASSERT_TRUE(picture);
    for (auto& screen : {screens->master, screens->detail}) {
        // For both panes, shownShare must exceed 0.3 for each bar in the decoded picture.
        EXPECT_GT(shownShare(env.driver, *screen->toolBar(), *picture), 0.3) << "the tool bar shows";
        EXPECT_GT(shownShare(env.driver, *screen->navBar(), *picture), 0.3) << "the navigation bar shows";
    }
    // The master's tool bar at the left edge, the detail's at the right edge of its pane.
    EXPECT_EQ("{0,69,44,694}", str(env.driver.frameInWindow(*screens->master->toolBar())));
    EXPECT_EQ("{980,69,44,694}", str(env.driver.frameInWindow(*screens->detail->toolBar())));
}

TEST(Snapshot, BaseScreenOnTheIPhone)
{
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeRight}) {
        ShellEnvironment env(Driver::phone(orientation));
        useRendererForSnapshots();
        auto screen = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
        screen->setIsMaster(true);
        env.driver.setRootViewController(screen);
        customizeLikeAFolderBrowser(*screen, "My Files", "/My Files");
        screen->navBar()->setCustomButtonType(NavBarCustomButtonTypes::Preview);
        env.driver.advance(1);
        const std::string path = snapshotPath(
            Orientation::isPortrait(orientation) ? "base-screen-iphone.png" : "base-screen-iphone-landscape.png");
        ASSERT_TRUE(env.driver.snapshot(path));
        EXPECT_TRUE(isPNG(path));
        // Help is hidden only in landscape, so the expectation follows the orientation rather than
        // a constant.
        EXPECT_EQ(Orientation::isLandscape(orientation), screen->toolBar()->btnHelp()->isHidden());
        auto picture = Bitmap::decodeFile(path);
        ASSERT_TRUE(picture);
        EXPECT_GT(shownShare(env.driver, *screen->toolBar(), *picture), 0.3) << "the tool bar shows";
        EXPECT_GT(shownShare(env.driver, *screen->navBar(), *picture), 0.3) << "the navigation bar shows";
    }
}

TEST(Snapshot, PreviewPanelSlidingInOnTheIPhone)
{
    ShellEnvironment env(Driver::phone());
    useRendererForSnapshots();
    auto screen = std::make_shared<StandInScreen>("files", NavBarStyles::BackButton, true);
    screen->setIsMaster(true);
    env.driver.setRootViewController(screen);
    customizeLikeAFolderBrowser(*screen, "My Files", "/My Files");
    screen->navBar()->setCustomButtonType(NavBarCustomButtonTypes::Preview);
    // The panel exists only after enablePreviewOnPhone, hence the assertion before it is dressed.
    screen->enablePreviewOnPhone();
    auto panel = screen->previewOnPhone();
    ASSERT_TRUE(panel);
    customizeLikeAFolderBrowser(*panel, "Preview", "/My Files/a.txt");
    env.driver.advance(1);

    // Half-way through the 0.25 s move, the tool bar (at -44) and the panel (at 276) are drawn half of
    // the 276 points on their way; their frames already hold the end.
    screen->showPreviewOnPhone();
    env.driver.advance(0.125);
    // After 0.125 of the 0.25 s move, the model frame already holds the end, -44 - 276 = -320,
    // while the drawn frame is half way, -44 - 138 = -182. The panel is drawn at 276 - 138 = 138
    // on its way to 0.
    EXPECT_EQ(-320, screen->toolBar()->frame().x());
    EXPECT_EQ(-182, screen->toolBar()->presentationFrame().x());
    EXPECT_EQ(138, panel->view()->presentationFrame().x());
    const std::string path = snapshotPath("preview-panel-sliding-iphone.png");
    ASSERT_TRUE(env.driver.snapshot(path));
    EXPECT_TRUE(isPNG(path));
    // The picture shows the panel where it is half-way: the orange edges of its navigation bar (at its
    // top) and of its bottom border begin at x 138; left of it lies the screen's white list, and the tool
    // bar (at -182 to -138) is out of sight.
    auto drawn = Bitmap::decodeFile(path);
    ASSERT_TRUE(drawn);
    const Point origin = env.driver.frameInWindow(*screen->view()).origin;
    // The panel's drawn frame is shifted by the screen view's origin in the window, so its rows
    // can be sampled in picture coordinates.
    const Rect sliding = panel->view()->presentationFrame().offsetBy(origin.x, origin.y);
    auto orange = [&](int x, int y) {
        const Color c = drawn->pixel(x, y);
        // Red above 0.9, green between 0.5 and 0.65 and blue below 0.1 count as the orange of the
        // bar and border images.
        return c.r > 0.9 && c.g > 0.5 && c.g < 0.65 && c.b < 0.1;
    };
    auto firstOrange = [&](int y) {
        for (int x = 0; x < drawn->width(); ++x)
            if (orange(x, y)) return x;
        // -1 means the row holds no orange pixel.
        return -1;
    };
    // Two rows just inside the panel's top and bottom, where its navigation bar and bottom border
    // are drawn.
    for (int y : {int(sliding.minY()) + 2, int(sliding.maxY()) - 3}) {
        EXPECT_EQ(138, firstOrange(y)) << "the panel's edge at y " << y;
        EXPECT_TRUE(orange(drawn->width() - 1, y)) << "the panel reaches the window's right edge at y " << y;
    }
    for (int x : {2, 60, 136}) {
        // Sampled on the panel's middle row, left of x 138; all three channels above 0.97 count as
        // the white list.
        const Color c = drawn->pixel(x, int(sliding.midY()));
        EXPECT_TRUE(c.r > 0.97 && c.g > 0.97 && c.b > 0.97) << "the list at " << x << ": " << c;
    }
    env.driver.advance(0.125);
    // The second 0.125 s completes the move, leaving the panel drawn at 0.
    EXPECT_EQ(0, panel->view()->presentationFrame().x());
}
