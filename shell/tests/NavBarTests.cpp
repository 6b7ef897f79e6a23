#include "shell/tests/ShellTestSupport.h"

#include "shell/NavBar.h"
#include "shell/PopoverContent.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Renders every subview frame into one string, with "-" for a view the style does not create, so a
// whole layout is compared in one expectation and a mismatch prints all frames at once.
std::string layout(const NavBar& bar)
{
    auto frame = [](const std::shared_ptr<View>& view) { return view ? str(view->frame()) : std::string("-"); };
    return "icon " + frame(bar.iconView()) + " custom " + frame(bar.customButton()) + " back " +
        frame(bar.backButton()) + " label " + frame(bar.label()) + " sub " + frame(bar.subLabel());
}

} // namespace

TEST(NavBar, GeometryOfTheStyles)
{
    Driver driver;
    struct Case {
        NavBarStyle style;
        double width;
        const char* layout;
    };
    // Worked numbers at height 44: icon and custom button are 44-10 = 34 square, inset 5, so the
    // custom button sits at 320-5-34 = 281. Style 0 puts the label at a quarter of the width with
    // half the width (80 and 160 at 320) and y (44-22)/2 = 11. Style 1 starts the labels at
    // 5+34+10 = 49 and ends them at the custom button, 281-49 = 232. Style 2 puts the back button
    // at 5+34+5 = 44 and the labels at 44+34+10 = 88, width 281-88 = 193.
    const Case cases[] = {
        {0, 320, "icon {5,5,34,34} custom {281,5,34,34} back - label {80,11,160,22} sub -"},
        {0, 1024, "icon {5,5,34,34} custom {985,5,34,34} back - label {256,11,512,22} sub -"},
        {1, 320, "icon {5,5,34,34} custom {281,5,34,34} back - label {49,5,232,22} sub {49,22,232,22}"},
        {1, 1024, "icon {5,5,34,34} custom {985,5,34,34} back - label {49,5,936,22} sub {49,22,936,22}"},
        {2, 320, "icon {5,5,34,34} custom {281,5,34,34} back {44,5,34,34} label {88,5,193,22} sub {88,22,193,22}"},
        {2, 1024, "icon {5,5,34,34} custom {985,5,34,34} back {44,5,34,34} label {88,5,897,22} sub {88,22,897,22}"},
        // Fractions are cut to whole points first.
        {2, 320.7, "icon {5,5,34,34} custom {281,5,34,34} back {44,5,34,34} label {88,5,193,22} sub {88,22,193,22}"},
        {3, 320, "icon {5,5,34,34} custom {281,5,34,34} back - label - sub -"},
        {-1, 1024, "icon {5,5,34,34} custom {985,5,34,34} back - label - sub -"},
    };
    for (const auto& c : cases) {
        // The y of 5 is the bar's offset in its parent; the children use the bar's own
        // coordinates, and the background must fill the bounds, which start at 0.
        auto bar = NavBar::create({0, 5, c.width, 44}, c.style);
        EXPECT_EQ(c.layout, layout(*bar)) << "style " << c.style << " width " << c.width;
        EXPECT_EQ(c.style, bar->style());
        EXPECT_EQ(bar->bounds(), bar->backgroundView()->frame());
        EXPECT_EQ(Autoresizing::FlexibleWidth, bar->autoresizingMask());
    }
    // A bar of another height follows the same rules.
    auto tall = NavBar::create({0, 0, 400, 60}, 2);
    // At height 60 the same rules give squares of 50, the custom button at 400-5-50 = 345, back at
    // 5+50+5 = 60, labels at 60+50+10 = 120 with width 345-120 = 225, and each label half the
    // height, 30, the sub label starting at 30.
    EXPECT_EQ("icon {5,5,50,50} custom {345,5,50,50} back {60,5,50,50} label {120,5,225,30} sub {120,30,225,30}",
              layout(*tall));
}

TEST(NavBar, StylesZeroAndTwoFollowTheWidth)
{
    Driver driver;
    for (NavBarStyle style : {0, 2}) {
        auto bar = NavBar::create({0, 5, 320, 44}, style);
        // After a resize every frame must equal the one a bar created at the new width has, so
        // these styles recompute their layout rather than keep the old proportions.
        bar->setFrame({0, 5, 1024, 44});
        auto fresh = NavBar::create({0, 5, 1024, 44}, style);
        EXPECT_EQ(layout(*fresh), layout(*bar)) << style;
        EXPECT_EQ("{0,0,1024,44}", str(bar->backgroundView()->frame()));
    }
    // Style 1 stretches the labels with the width and the right margin; the custom button keeps its
    // distance to the right edge.
    auto bar = NavBar::create({0, 5, 320, 44}, 1);
    bar->setFrame({0, 5, 1024, 44});
    // 985 is 1024-5-34, the same 5-point right inset as at width 320.
    EXPECT_EQ("{985,5,34,34}", str(bar->customButton()->frame()));
    EXPECT_EQ(49, bar->label()->frame().x());
    EXPECT_GT(bar->label()->frame().width(), 232);
}

TEST(NavBar, LookOfTheLabels)
{
    Driver driver;
    for (NavBarStyle style : {1, 2}) {
        auto bar = NavBar::create({0, 5, 320, 44}, style);
        EXPECT_EQ(TextAlignment::Left, bar->label()->textAlignment());
        EXPECT_EQ(15, bar->label()->font().size);
        EXPECT_FALSE(bar->label()->font().bold);
        EXPECT_TRUE(bar->label()->backgroundColor().isClear());
        EXPECT_EQ(TextAlignment::Left, bar->subLabel()->textAlignment());
        EXPECT_EQ(12, bar->subLabel()->font().size);
        EXPECT_EQ(Color::white(0.5), bar->subLabel()->textColor());
        EXPECT_TRUE(bar->subLabel()->backgroundColor().isClear());
    }
    auto bar = NavBar::create({0, 5, 320, 44}, 0);
    EXPECT_EQ(TextAlignment::Center, bar->label()->textAlignment());
    // Style 0 keeps the default font of a freshly created label, unlike the 15-point font of
    // styles 1 and 2.
    EXPECT_EQ(Label::create()->font(), bar->label()->font());
    EXPECT_TRUE(bar->label()->backgroundColor().isClear());

    auto back = NavBar::create({0, 5, 320, 44}, 2)->backButton();
    EXPECT_EQ("backBtnNormal.png", back->backgroundImage(ControlState::Highlighted)->name());
    EXPECT_EQ("backBtnNormal.png", back->backgroundImage(ControlState::Selected)->name());
}

TEST(NavBar, SettersAndWhatEachStyleIgnores)
{
    Driver driver;
    auto bar = NavBar::create({0, 5, 320, 44}, 0);
    bar->setLabelText("Preview");
    bar->setLabelTextColor(Color::whiteColor());
    bar->setSubLabelText("ignored");
    bar->setBackButtonImage(Image::named("backBtnFolder"));
    EXPECT_EQ("Preview", bar->label()->text());
    EXPECT_EQ(Color::whiteColor(), bar->label()->textColor());
    EXPECT_FALSE(bar->subLabel());
    EXPECT_FALSE(bar->backButton());
    // Counting subviews around a second call shows the ignored setter does not add a view later
    // either.
    const size_t subviews = bar->subviewCount();
    bar->setSubLabelText("still ignored");
    EXPECT_EQ(subviews, bar->subviewCount());

    auto full = NavBar::create({0, 5, 320, 44}, 2);
    auto icon = Image::named("folderNavBarIcon");
    full->setIconImage(icon);
    full->setSubLabelText("/My Files/Docs");
    full->setBackButtonImage(Image::named("backBtnFolder"));
    full->setBackgroundImage(Image::named("navBarBG"));
    EXPECT_EQ(icon, full->iconImage());
    EXPECT_EQ(icon, full->iconView()->image());
    EXPECT_EQ("/My Files/Docs", full->subLabel()->text());
    EXPECT_EQ("backBtnFolder", full->backButton()->backgroundImage(ControlState::Normal)->name());
    EXPECT_EQ("navBarBG", full->backgroundView()->image()->name());

    // A style without labels takes texts without complaint.
    auto none = NavBar::create({0, 5, 320, 44}, 5);
    // Style 5 gets no label at all, so these calls must be dropped without touching any view.
    none->setLabelText("x");
    none->setSubLabelText("y");
    none->setLabelTextColor(Color::black());
    EXPECT_FALSE(none->label());
}

TEST(NavBar, CustomButtonLookIsTheSameWhateverTheOrderOfImageAndType)
{
    Driver driver;
    struct Case {
        NavBarCustomButtonType type;
        bool hidden;
        const char* normal;
        const char* active;
    };
    // Types 0, 1 and 2 pick the settings, view-mode and preview images, and type 0 also hides the
    // button; the normal image is the one set through the matching setter, while highlighted and
    // selected always use the fixed images named in the case.
    for (auto [type, hidden, normal, active] :
         {Case{0, true, "settingsBtnFolder", "settingsBtnNormal"}, Case{1, false, "listBtnFolder", "listBtnNormal"},
          Case{2, false, "previewBtnFolder", "previewBtnNormal"}}) {
        auto setImages = [](NavBar& bar) {
            bar.setSettingsButtonImage(Image::named("settingsBtnFolder"));
            bar.setViewModeButtonImage(Image::named("listBtnFolder"));
            bar.setPreviewButtonImage(Image::named("previewBtnFolder"));
        };
        auto imagesFirst = NavBar::create({0, 5, 320, 44}, 2);
        setImages(*imagesFirst);
        imagesFirst->setCustomButtonType(type);
        auto typeFirst = NavBar::create({0, 5, 320, 44}, 2);
        typeFirst->setCustomButtonType(type);
        setImages(*typeFirst);
        // Both orders must end in the same look, so an image set before the type and a type set
        // before the image both reach the button.
        for (auto& bar : {imagesFirst, typeFirst}) {
            auto button = bar->customButton();
            EXPECT_EQ(type, bar->customButtonType());
            EXPECT_EQ(hidden, button->isHidden()) << type;
            EXPECT_EQ(normal, button->backgroundImage(ControlState::Normal)->name()) << type;
            EXPECT_EQ(active, button->backgroundImage(ControlState::Highlighted)->name()) << type;
            EXPECT_EQ(active, button->backgroundImage(ControlState::Selected)->name()) << type;
        }
    }
    // Another type is only stored: the button keeps its look.
    auto bar = NavBar::create({0, 5, 320, 44}, 2);
    bar->setPreviewButtonImage(Image::named("previewBtnFolder"));
    bar->setCustomButtonType(2);
    // With 7 stored, even a later view-mode image leaves the button showing the preview image, as
    // checked below.
    bar->setCustomButtonType(7);
    EXPECT_EQ(7, bar->customButtonType());
    EXPECT_FALSE(bar->customButton()->isHidden());
    EXPECT_EQ("previewBtnFolder", bar->customButton()->backgroundImage(ControlState::Normal)->name());
    bar->setViewModeButtonImage(Image::named("listBtnFolder"));
    EXPECT_EQ("previewBtnFolder", bar->customButton()->backgroundImage(ControlState::Normal)->name());
}

TEST(NavBar, TapsGoToTheScreen)
{
    ShellEnvironment env(Driver::phone());
    // StandInScreen counts back taps and records the frame sent with each icon tap, so the test
    // sees exactly what the bar forwards.
    auto screen = std::make_shared<StandInScreen>("files", NavBarStyles::BackButton, true);
    screen->setIsMaster(true);
    env.driver.setRootViewController(screen);
    auto bar = screen->navBar();
    const Point barOrigin = env.driver.frameInWindow(*bar).origin;

    // The icon covers 5 to 39 in both directions: 20 and 38.5 fall inside and are recorded, 39
    // lies on the right edge and counts as outside, and 150 lands on the label, hence two icon
    // clicks.
    env.driver.tap(Point{barOrigin.x + 20, barOrigin.y + 20}); // on the icon
    env.driver.tap(Point{barOrigin.x + 38.5, barOrigin.y + 38.5});
    env.driver.tap(Point{barOrigin.x + 39, barOrigin.y + 20}); // just right of it
    env.driver.tap(Point{barOrigin.x + 150, barOrigin.y + 20}); // on the label
    ASSERT_EQ(2u, screen->iconClicks.size());
    EXPECT_EQ("{5,5,34,34}", str(screen->iconClicks[0]));
    EXPECT_EQ(0, screen->backClicks);
    env.driver.tap(*bar->backButton());
    EXPECT_EQ(1, screen->backClicks);

    // Type 1 is not the preview toggle; other types do nothing.
    bar->setCustomButtonType(7);
    env.driver.tap(*bar->customButton());
    EXPECT_FALSE(screen->previewOnPhone());
    bar->setCustomButtonType(2);
    env.driver.tap(*bar->customButton());
    // Only type 2 turns the phone preview on; the type 7 tap above left it off.
    EXPECT_TRUE(screen->previewOnPhone());

    // A screen that implements none of the operations: the taps do nothing.
    auto plain = std::make_shared<PlainScreen>(NavBarStyles::BackButton, true);
    plain->setIsMaster(true);
    env.driver.setRootViewController(plain);
    env.driver.tap(*plain->navBar()->backButton());
    // Both taps land on the plain screen's bar; the first screen's counts stay at 1 and 2, so
    // nothing reached it.
    env.driver.tap(Point{barOrigin.x + 20, barOrigin.y + 20});
    EXPECT_EQ(1, screen->backClicks);
    EXPECT_EQ(2u, screen->iconClicks.size());
}

namespace {

// The iPad detail pane: a stack whose root is a detail home list, as the launch makes it.
struct DetailPane {
    // The stack is registered as the delegate's detail controller in list mode before it is shown,
    // so the menu's choices act on this stack.
    explicit DetailPane(ShellEnvironment& env) : env(env)
    {
        env.appDelegate->initPopoverBgViews();
        root = std::make_shared<StandInScreen>("root", NavBarStyles::Subtitled, false);
        nc = NavigationController::create(root);
        nc->setNavigationBarHidden(true);
        env.appDelegate->setDetailNC(nc);
        env.appDelegate->setDetailViewMode(DetailViewMode::List);
        env.driver.setRootViewController(nc);
    }

    std::shared_ptr<StandInScreen> top() const
    {
        return std::static_pointer_cast<StandInScreen>(nc->topViewController());
    }
    std::string stack() const
    {
        std::string out;
        // Joins each screen's kind from bottom to top with spaces, for example "root preview".
        for (auto& vc : nc->viewControllers())
            out += (out.empty() ? "" : " ") + std::static_pointer_cast<StandInScreen>(vc)->kind();
        return out;
    }
    // Opens the top screen's view-mode menu and taps the entry with `title`.
    void choose(const std::string& title)
    {
        // Only a weak reference is held: the choice may pop the screen that owns this bar, and a
        // strong one would keep the bar alive and defeat the expiry checks in the tests.
        std::weak_ptr<NavBar> bar = top()->navBar();
        env.driver.tap(*bar.lock()->customButton());
        auto entry = env.driver.findByText(title);
        ASSERT_TRUE(entry) << title;
        env.driver.tap(*entry);
        env.driver.advance(1);
    }

    ShellEnvironment& env;
    std::shared_ptr<StandInScreen> root;
    std::shared_ptr<NavigationController> nc;
};

} // namespace

TEST(NavBar, ViewModeMenuOffersItsThreeEntries)
{
    ShellEnvironment env(Driver::pad());
    DetailPane pane(env);
    auto bar = pane.root->navBar();
    // The root's bar starts with type 1, the view-mode button that opens this menu.
    ASSERT_EQ(1, bar->customButtonType());
    env.driver.tap(*bar->customButton());
    auto popover = bar->popoverController();
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_TRUE(bar->customButton()->isSelected());
    EXPECT_EQ(PopoverBgViewToolbarDark, popover->popoverBackgroundViewClass());
    EXPECT_EQ(bar.get(), dynamic_cast<NavBar*>(popover->delegate().get()));

    auto content = std::dynamic_pointer_cast<PopoverContent>(popover->contentViewController());
    ASSERT_TRUE(content);
    const Size buttonSize = Image::named("NavBarPopoverBtn")->size();
    EXPECT_EQ(0, content->style());
    EXPECT_EQ(1, content->horizontAlingment());
    // Style 0 stacks the entries in a column, so the content is one button wide and three buttons
    // high.
    EXPECT_EQ((Size{buttonSize.width, 3 * buttonSize.height}), popover->popoverContentSize());
    const char* titles[] = {"Grid View", "Preview", "Archive"};
    const char* icons[] = {"listModeIcon", "previewModeIcon", "archiveModeIcon"};
    ASSERT_EQ(3u, content->buttons().size());
    for (size_t i = 0; i < 3; ++i) {
        auto button = content->buttons()[i];
        EXPECT_EQ(titles[i], button->currentTitle());
        EXPECT_EQ(Color::whiteColor(), button->currentTitleColor());
        EXPECT_EQ(icons[i], button->currentImage()->name());
        EXPECT_EQ(ContentHorizontalAlignment::Left, button->contentHorizontalAlignment());
        EXPECT_EQ("NavBarPopoverBtn", button->backgroundImage(ControlState::Normal)->name());
        EXPECT_EQ("NavBarPopoverBtnPush", button->backgroundImage(ControlState::Highlighted)->name());
        EXPECT_TRUE(env.driver.isOnScreen(*button));
    }
    // The bar answers the content's title and image queries; 3 is past the last of the three
    // entries and -1 before the first, so neither gets a title or an image.
    EXPECT_EQ(std::nullopt, bar->textForBtnAtIndex(3, *content));
    EXPECT_FALSE(bar->imageForBtnAtIndex(-1, *content));

    // A tap outside closes the menu and the button is no longer selected; nothing else changes.
    env.driver.tap(Point{400, 600});
    env.driver.advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(bar->customButton()->isSelected());
    EXPECT_EQ("root", pane.stack());
    EXPECT_EQ(DetailViewMode::List, env.appDelegate->detailViewMode());
    // The menu is built once.
    EXPECT_EQ(popover, bar->popoverController());
}

TEST(NavBar, ViewModeMenuReplacesTheDetailScreen)
{
    ShellEnvironment env(Driver::pad());
    DetailPane pane(env);

    // Preview is pushed above the root rather than replacing it, and the new screen is not master
    // and also carries the view-mode button.
    pane.choose("Preview");
    EXPECT_EQ("root preview", pane.stack());
    EXPECT_EQ(DetailViewMode::Preview, env.appDelegate->detailViewMode());
    EXPECT_FALSE(pane.root->navBar()->popoverController()->isPopoverVisible());
    EXPECT_FALSE(pane.top()->isMaster());
    EXPECT_EQ(1, pane.top()->navBar()->customButtonType());

    // Choosing it again from the preview screen's own bar replaces that screen by a new one: the bar
    // that sends the choice belongs to the screen that the choice pops.
    std::weak_ptr<StandInScreen> firstPreview = pane.top();
    std::weak_ptr<NavBar> firstBar = pane.top()->navBar();
    std::weak_ptr<PopoverController> firstMenu = pane.top()->navBar()->popoverController();
    pane.choose("Preview");
    EXPECT_EQ("root preview", pane.stack());
    EXPECT_NE(firstPreview.lock(), pane.top());
    // All three references expiring shows nothing else holds the popped screen, its bar or its
    // menu.
    EXPECT_TRUE(firstPreview.expired());
    EXPECT_TRUE(firstBar.expired());
    EXPECT_TRUE(firstMenu.expired());
    EXPECT_EQ(DetailViewMode::Preview, env.appDelegate->detailViewMode());
    // The menu's views left the window with it.
    EXPECT_FALSE(env.driver.findByText("Grid View"));

    pane.choose("Grid View");
    EXPECT_EQ("root home", pane.stack());
    EXPECT_FALSE(pane.top()->isMaster());
    EXPECT_EQ(DetailViewMode::List, env.appDelegate->detailViewMode());

    pane.choose("Archive");
    EXPECT_EQ("root archive", pane.stack());
    EXPECT_EQ(DetailViewMode::Archive, env.appDelegate->detailViewMode());

    // From the root itself: the root stays underneath.
    env.driver.setRootViewController(nullptr);
    // The stack is popped to the root while the window shows no controller, then shown again, so
    // the next choice comes from the root's own bar.
    pane.nc->popToRootViewController(false);
    env.driver.setRootViewController(pane.nc);
    pane.choose("Grid View");
    EXPECT_EQ("root home", pane.stack());
    EXPECT_EQ(pane.root, pane.nc->viewControllers().front());
}

TEST(NavBar, ViewModeWithoutAScreenMakerChangesNothing)
{
    ShellEnvironment env(Driver::pad());
    DetailPane pane(env);
    // With the maker producing no screen, the choice leaves the stack and mode as they were, yet
    // the menu still closes.
    env.maker->makesNothing = true;
    pane.choose("Archive");
    EXPECT_EQ("root", pane.stack());
    EXPECT_EQ(DetailViewMode::List, env.appDelegate->detailViewMode());
    EXPECT_FALSE(pane.root->navBar()->popoverController()->isPopoverVisible());
}
