/*
 * Tests the tool bar and file cell views inside a Driver that hosts view controllers and drives
 * taps, orientation changes and rendering. ToolBar::create builds six buttons tagged 0 to 5. They
 * stack down a bar whose width is each button's side, and Help is pinned to the bottom edge. The
 * tests check frames, titles, state images, the tag-guarded setters, delegate callbacks and Help
 * hiding in phone landscape. FileCell's test checks that its checkbox image tracks selection. The
 * last test renders the bar with and without captions and compares pixel rows, to show each
 * caption sits between its own pictogram and the next one.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/FileCell.h"
#include "shell/ToolBar.h"
#include "shell/ToolBarBtnDelegate.h"

#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Records every tag reported through clickedBtn, in arrival order, so a sequence of taps can be
// compared as a vector.
class Screen : public ToolBarBtnDelegate {
public:
    void clickedBtn(int tag) override { tags.push_back(tag); }
    std::vector<int> tags;
};

// Overrides nothing, so taps reach a delegate that has no clickedBtn of its own; the tap test
// expects nothing to happen.
class MuteScreen : public ToolBarBtnDelegate {};

// Installs a fresh root controller and adds the bar to its view, so the bar sits in the driver's
// window where taps and orientation notices reach it.
std::shared_ptr<ToolBar> barOn(Driver& driver, const Rect& frame)
{
    auto root = ViewController::create();
    driver.setRootViewController(root);
    auto bar = ToolBar::create(frame);
    root->view()->addSubview(bar);
    return bar;
}

} // namespace

TEST(ToolBar, ButtonGeometryTitlesAndImages)
{
    Driver driver;
    struct Case {
        Rect frame;
        std::vector<std::string> buttons;
    };
    // Worked: for width 44 and height 950, buttons 0 to 4 step down by 44 from y 0, and Help sits
    // at 950 - 44 = 906. For width 30 and height 200, the step is 30 and Help lands at 200 - 30 =
    // 170.
    const Case cases[] = {
        {{0, 49, 44, 950},
         {"{0,0,44,44}", "{0,44,44,44}", "{0,88,44,44}", "{0,132,44,44}", "{0,176,44,44}", "{0,906,44,44}"}},
        {{0, 0, 30, 200},
         {"{0,0,30,30}", "{0,30,30,30}", "{0,60,30,30}", "{0,90,30,30}", "{0,120,30,30}", "{0,170,30,30}"}},
    };
    const char* titles[] = {"Add", "Share", "Copy", "Archive", "Delete"};
    // Six image stems against five titles: Help, tag 5, has a picture but no caption.
    const char* images[] = {"addBtn", "shareBtn", "ccpBtn", "archiveBtn", "deleteBtn", "helpBtn"};
    for (const auto& c : cases) {
        auto bar = ToolBar::create(c.frame);
        EXPECT_EQ(Autoresizing::FlexibleHeight, bar->autoresizingMask());
        for (int tag = 0; tag < 6; ++tag) {
            SCOPED_TRACE(tag);
            auto button = bar->button(tag);
            ASSERT_TRUE(button);
            EXPECT_EQ(c.buttons[size_t(tag)], str(button->frame()));
            EXPECT_EQ(tag, button->tag());
            // Every button starts disabled, which is why the current title is empty and the
            // current background is the Disabled variant.
            EXPECT_FALSE(button->isEnabled());
            EXPECT_EQ("", button->currentTitle()); // disabled: no title
            EXPECT_EQ(std::string(images[tag]) + "Disabled", button->currentBackgroundImage()->name());
            // Highlighted and Selected both reuse the Normal picture, so only the disabled state
            // has its own art.
            EXPECT_EQ(std::string(images[tag]) + "Normal", button->backgroundImage(ControlState::Highlighted)->name());
            EXPECT_EQ(std::string(images[tag]) + "Normal", button->backgroundImage(ControlState::Selected)->name());
            if (tag < 5) {
                EXPECT_EQ(titles[tag], button->title(ControlState::Normal));
                // The top inset equals the bar's width, which is the button's side; the rendering
                // test shows this centres the caption on the button's bottom edge.
                EXPECT_EQ((EdgeInsets{c.frame.width(), 0, 0, 0}), button->titleEdgeInsets());
                EXPECT_EQ(Font::named("Helvetica", 8), button->titleLabel()->font());
                EXPECT_TRUE(button->titleLabel()->adjustsFontSizeToFitWidth());
            } else {
                EXPECT_EQ(std::nullopt, button->title(ControlState::Normal));
            }
        }
        // The named accessors and button(tag) must return the same objects, so code may use either
        // form.
        EXPECT_EQ(bar->btnAdd(), bar->button(0));
        EXPECT_EQ(bar->btnShare(), bar->button(1));
        EXPECT_EQ(bar->btnCCP(), bar->button(2));
        EXPECT_EQ(bar->btnArchive(), bar->button(3));
        EXPECT_EQ(bar->btnDelete(), bar->button(4));
        EXPECT_EQ(bar->btnHelp(), bar->button(5));
    }
}

TEST(ToolBar, HelpFollowsTheBottomEdgeAndTheBackgroundTheHeight)
{
    Driver driver;
    auto bar = ToolBar::create({0, 49, 44, 400});
    // Growing from 400 to 600 high moves Help to 600 - 44 = 556, while Delete keeps 4 × 44 = 176;
    // only the last button follows the bottom edge.
    bar->setFrame({0, 49, 44, 600});
    EXPECT_EQ("{0,556,44,44}", str(bar->btnHelp()->frame()));
    EXPECT_EQ("{0,176,44,44}", str(bar->btnDelete()->frame()));
    // The background image view is the first subview, so it is drawn behind the buttons, and it
    // stretches to the new height of 600.
    auto background = std::dynamic_pointer_cast<ImageView>(bar->subviews().front());
    ASSERT_TRUE(background);
    EXPECT_EQ("toolBarBG", background->image()->name());
    EXPECT_EQ("{0,0,44,600}", str(background->frame()));
}

TEST(ToolBar, OperationsIgnoreTagsOutsideTheButtons)
{
    Driver driver;
    auto bar = ToolBar::create({0, 0, 44, 400});
    auto image = Image::named("addBtnFolder");
    // Each of these tags lies outside 0 to 5; the loop that follows checks that none of the three
    // setters touched any button.
    for (int tag : {-1, 6, 7, 100}) {
        bar->setImage(image, tag);
        bar->setEnabled(true, tag);
        bar->setSelected(true, tag);
    }
    for (int tag = 0; tag < 6; ++tag) {
        auto button = bar->button(tag);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(button->isSelected());
        EXPECT_FALSE(button->backgroundImage(ControlState::Normal));
    }
    // A valid tag takes effect, and setImage sets the Normal-state background, the state an
    // enabled button shows.
    bar->setImage(image, 0);
    bar->setEnabled(true, 0);
    bar->setSelected(true, 5);
    EXPECT_EQ(image, bar->btnAdd()->backgroundImage(ControlState::Normal));
    EXPECT_TRUE(bar->btnAdd()->isEnabled());
    EXPECT_EQ("Add", bar->btnAdd()->currentTitle()); // enabled: the title shows
    EXPECT_TRUE(bar->btnHelp()->isSelected());

    // The colour goes to all six buttons, Help included, even though Help has no title.
    bar->setButtonTitleColor(Color::rgba(1, 0, 0));
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_EQ(Color::rgba(1, 0, 0), bar->button(tag)->titleColor(ControlState::Normal));
}

TEST(ToolBar, TapsReportTheTagToTheDelegate)
{
    Driver driver;
    auto bar = barOn(driver, {0, 0, 44, 400});
    auto screen = std::make_shared<Screen>();
    bar->setDelegate(screen);
    // Buttons start disabled and would ignore taps, so all of them are enabled first.
    for (int tag = 0; tag < 6; ++tag) bar->setEnabled(true, tag);
    driver.tap(*bar->btnArchive());
    driver.tap(*bar->btnHelp());
    driver.tap(*bar->btnAdd());
    // Tags arrive in tap order: Archive 3, Help 5, Add 0.
    EXPECT_EQ((std::vector<int>{3, 5, 0}), screen->tags);

    // Disabled buttons take no taps.
    bar->setEnabled(false, 1);
    driver.tap(*bar->btnShare());
    EXPECT_EQ((std::vector<int>{3, 5, 0}), screen->tags);

    // A screen without clickedBtn, or no screen at all: nothing happens.
    auto mute = std::make_shared<MuteScreen>();
    bar->setDelegate(mute);
    driver.tap(*bar->btnCCP());
    screen.reset();
    // An empty weak pointer leaves the bar with no delegate; the tap after it must be absorbed
    // without effect.
    bar->setDelegate(std::weak_ptr<ToolBarBtnDelegate>());
    driver.tap(*bar->btnCCP());
    EXPECT_TRUE(bar->btnCCP()->isEnabled());
}

TEST(ToolBar, HelpHidesInIPhoneLandscapeOnly)
{
    {
        Driver driver(Driver::phone());
        auto bar = barOn(driver, {0, 49, 44, 300});
        EXPECT_FALSE(bar->btnHelp()->isHidden());
        // A plain ViewController keeps the status bar in portrait, yet the bar still gets the
        // orientation notice and must not hide Help.
        driver.setOrientation(Orientation::LandscapeLeft);
        // The plain root controller allows portrait only; the notice still comes.
        EXPECT_EQ(Orientation::Portrait, Application::shared().statusBarOrientation());
        EXPECT_FALSE(bar->btnHelp()->isHidden());
    }
    {
        Driver driver(Driver::phone());
        // With this root screen owning a tool bar, the rotation is taken: Help hides in either
        // landscape and returns in both portraits, upside down included.
        auto root = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
        root->setIsMaster(true);
        driver.setRootViewController(root);
        auto bar = root->toolBar();
        EXPECT_FALSE(bar->btnHelp()->isHidden());
        driver.setOrientation(Orientation::LandscapeLeft);
        EXPECT_TRUE(bar->btnHelp()->isHidden());
        driver.setOrientation(Orientation::PortraitUpsideDown);
        EXPECT_FALSE(bar->btnHelp()->isHidden());
        driver.setOrientation(Orientation::LandscapeRight);
        EXPECT_TRUE(bar->btnHelp()->isHidden());
        driver.setOrientation(Orientation::Portrait);
        EXPECT_FALSE(bar->btnHelp()->isHidden());
    }
    {
        // A bar made in landscape starts without Help.
        Driver driver(Driver::phone(Orientation::LandscapeRight));
        // The initial hidden state comes from the orientation at creation, not only from later
        // notices.
        EXPECT_TRUE(ToolBar::create({0, 0, 44, 200})->btnHelp()->isHidden());
    }
    {
        // On the pad idiom the status bar does turn landscape, yet Help stays visible, so the
        // hiding is tied to the phone.
        Driver driver(Driver::pad());
        auto root = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
        driver.setRootViewController(root);
        driver.setOrientation(Orientation::LandscapeLeft);
        EXPECT_EQ(Orientation::LandscapeLeft, Application::shared().statusBarOrientation());
        EXPECT_FALSE(root->toolBar()->btnHelp()->isHidden());
    }
}

TEST(FileCell, CheckBoxFollowsSelectionAndPlacesIconAndName)
{
    Driver driver;
    auto cell = FileCell::create(3, "file");
    EXPECT_EQ(TableViewCellStyle::Default, cell->style());
    EXPECT_EQ("file", cell->reuseIdentifier());
    // c is the checkbox image's width, and the icon and name are laid out from it.
    const double c = Image::named("checkboxUNcheked.png")->size().width;
    ASSERT_GT(c, 0);
    // The icon sits at x 2c, 5 points down, 34 points square, inside the content view.
    EXPECT_EQ(str({2 * c, 5, 34, 34}), str(cell->icon()->frame()));
    EXPECT_EQ(cell->contentView(), cell->icon()->superview());
    const double contentWidth = cell->contentView()->bounds().width();
    // The name starts 44 points past the icon's left edge (2c + 44) and fills the rest of the
    // content width.
    EXPECT_EQ(str({2 * c + 44, 5, contentWidth - (2 * c + 44), 34}), str(cell->fileLabel()->frame()));
    EXPECT_TRUE(cell->fileLabel()->backgroundColor().isClear());
    EXPECT_EQ("cellBg.png", std::dynamic_pointer_cast<ImageView>(cell->backgroundView())->image()->name());
    EXPECT_EQ("selectedCellBg.png",
              std::dynamic_pointer_cast<ImageView>(cell->selectedBackgroundView())->image()->name());

    EXPECT_EQ("checkboxUNcheked.png", cell->imageView()->image()->name());
    // The checkbox picture swaps on selection whether or not the change is animated (the second
    // argument).
    cell->setSelected(true, false);
    EXPECT_EQ("checkboxCheked.png", cell->imageView()->image()->name());
    EXPECT_TRUE(cell->isSelected());
    cell->setSelected(false, true);
    EXPECT_EQ("checkboxUNcheked.png", cell->imageView()->image()->name());
    EXPECT_FALSE(cell->isSelected());

    // The name stretches with the cell.
    cell->setFrame({0, 0, 500, 44});
    // After the cell widens to 500, the label width is recomputed from the new content width by
    // the same 2c + 44 offset.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->bounds().width() - (2 * c + 44), cell->fileLabel()->frame().width());
}

namespace {

// The rows of `bitmap` (from `top`, `height` rows, all columns) where the two pictures differ.
std::pair<int, int> rowsWhereTheyDiffer(const Bitmap& a, const Bitmap& b, int top, int height)
{
    // Scans at most height rows from top, clamped to a's height. A row counts once any pixel's
    // summed RGB difference exceeds 0.15; for example 0.5 against 0.4 in each channel sums to 0.3.
    // The result is (-1, -1) when no row differs.
    int first = -1, last = -1;
    for (int y = top; y < top + height && y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.15) {
                if (first < 0) first = y;
                last = y;
                // One differing pixel decides the row, so the scan moves on to the next row.
                break;
            }
        }
    return {first, last};
}

// The rows of an image that its picture covers (alpha above a third), as the first and the last.
std::pair<int, int> inkRows(const Image& image)
{
    // The result is (-1, -1) for a fully transparent image; callers use .second as the pictogram's
    // last inked row and .first as the first.
    int first = -1, last = -1;
    const Bitmap& b = *image.bitmap();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y).a > 0.33) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

} // namespace

// Each caption stands where the bar's numbers put it, centred on its button's bottom edge (the title
// inset is the bar's width), in 8-point Helvetica, and it reads as its own button's: it touches neither
// its own pictogram above nor the next button's below, and lies nearer to its own. For each store's
// pictures; a PNG of the local folders' bar on each idiom.
TEST(ToolBar, CaptionsStandUnderTheirOwnPictogramsClearOfTheNext)
{
    // Every store's pictures are checked on both idioms, each in a fresh Driver, so state from one
    // run cannot carry into the next.
    for (auto [options, idiom] : {std::pair{Driver::pad(), "ipad"}, std::pair{Driver::phone(), "iphone"}}) {
        for (const char* store : {"Folder", "Camera", "Dropbox", "Boxnet", "Yandex", "Google"}) {
            SCOPED_TRACE(std::string(idiom) + " " + store);
            Driver driver(options);
            useRendererForSnapshots();
            auto root = ViewController::create();
            driver.setRootViewController(root);
            root->view()->setBackgroundColor(Color::whiteColor());
            auto bar = ToolBar::create({0, 0, 44, root->view()->bounds().height()});
            root->view()->addSubview(bar);
            const std::string suffix = store;
            const char* stems[] = {"add", "share", "ccp", "archive", "delete", "help"};
            std::vector<ImageRef> images;
            for (int tag = 0; tag < 6; ++tag) {
                const std::string stem = stems[tag];
                images.push_back(
                    Image::named(stem + "Btn" + (stem == "ccp" && suffix == "Dropbox" ? "DropBox" : suffix)));
                ASSERT_TRUE(images.back() && !images.back()->isEmpty()) << stem;
                bar->setImage(images.back(), tag);
                bar->setEnabled(true, tag);
            }
            std::string border = suffix;
            // The border pattern's name lowercases only the first letter, for example Camera
            // becomes cameraBorder.
            border[0] = char(std::tolower(border[0]));
            bar->setButtonTitleColor(Color::withPattern(Image::named(border + "Border")->bitmap()));
            driver.advance(1);
            // Only the local folders' bar is saved as a PNG, one per idiom.
            if (std::string(store) == "Folder") {
                ASSERT_TRUE(driver.snapshot(snapshotPath(std::string("tool-bar-") + idiom + ".png")));
            }
            // The bar is rendered twice, with and without the five titles; any row that differs
            // between the two must belong to a caption.
            auto withTitles = Renderer::snapshot(*bar);
            for (int tag = 0; tag < 5; ++tag) bar->button(tag)->setTitle("", ControlState::Normal);
            auto withoutTitles = Renderer::snapshot(*bar);

            for (int tag = 0; tag < 5; ++tag) {
                SCOPED_TRACE(tag);
                auto button = bar->button(tag);
                // Titles are restored one at a time through L, so the label's layout can be
                // measured for each button.
                button->setTitle(L(std::vector<const char*>{"Add", "Share", "Copy", "Archive", "Delete"}[tag]),
                                 ControlState::Normal);
                button->layoutIfNeeded();
                const Rect title = button->titleLabel()->frame();
                // A title frame centred on y 44 straddles the button's bottom edge, half in its
                // own button and half in the next.
                EXPECT_NEAR(44, title.midY(), 0.01) << "centred on the bottom edge";
                EXPECT_EQ(44, title.width());
                EXPECT_EQ(8, button->titleLabel()->effectiveFont().size);

                // Rows are bar coordinates because the bar sits at y 0. The search starts at the
                // middle of the button (top + 22) and covers 44 rows, from its own lower half into
                // the next button's upper half.
                const int top = tag * 44;
                const auto caption = rowsWhereTheyDiffer(*withTitles, *withoutTitles, top + 22, 44);
                ASSERT_GE(caption.first, 0) << "a caption is drawn";
                const auto own = inkRows(*images[size_t(tag)]);
                // tag + 1 reaches 5 for Delete, so Help's picture is its next one; that is why
                // images holds six entries while the loop stops at five.
                const auto next = inkRows(*images[size_t(tag) + 1]);
                const int ownBottom = top + own.second;
                const int nextTop = int(bar->button(tag + 1)->frame().y()) + next.first;
                // Gaps count clear rows. For example, own ink ending at 38, a caption over 42 to
                // 49 and the next ink from row 54 give aboveGap 42 - 38 - 1 = 3 and belowGap 54 -
                // 49 - 1 = 4.
                const int aboveGap = caption.first - ownBottom - 1, belowGap = nextTop - caption.second - 1;
                EXPECT_GE(aboveGap, 2) << "rows " << caption.first << "-" << caption.second << ", own pictogram to "
                                       << ownBottom;
                EXPECT_GE(belowGap, 4) << "rows " << caption.first << "-" << caption.second << ", next pictogram from "
                                       << nextTop;
                EXPECT_LT(aboveGap, belowGap)
                    << "nearer to its own pictogram than to the next: rows " << caption.first << "-" << caption.second
                    << ", own to " << ownBottom << ", next from " << nextTop;
            }
        }
    }
}
