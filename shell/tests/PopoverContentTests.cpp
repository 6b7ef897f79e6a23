/*
 * Tests for the popover content panel, which builds buttons from a count, a size and a style and
 * asks a delegate for each button's title and image. Settings take effect only when setup runs;
 * setup lays the buttons out as a column, a row with optional dividers or a stepped column, sizes
 * the panel's view to fit and replaces earlier buttons. Menu answers every query and records each
 * tap with the panel that sent it; SilentMenu answers none.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/PopoverContent.h"
#include "shell/PopoverContentDelegate.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Titles each entry with its index so tests can tell buttons apart, and records every tap's index
// together with the sending panel.
class Menu : public PopoverContentDelegate {
public:
    std::optional<std::string> textForBtnAtIndex(int index, PopoverContent&) override
    {
        return "Entry " + std::to_string(index);
    }
    ImageRef imageForBtnAtIndex(int, PopoverContent&) override { return Image::named("folderIcon"); }
    // Reporting a click handler is what gets a tap action attached to each button; SilentMenu's
    // buttons get none.
    bool implementsClickedBtnAtIndex() const override { return true; }
    void clickedBtnAtIndex(int index, PopoverContent& content) override
    {
        clicked.push_back(index);
        lastContent = &content;
    }
    std::vector<int> clicked;
    PopoverContent* lastContent = nullptr;
};

// Implements nothing.
class SilentMenu : public PopoverContentDelegate {};

std::string frames(const PopoverContent& content)
{
    std::string out;
    for (auto& button : content.buttons()) out += (out.empty() ? "" : " ") + str(button->frame());
    return out;
}

// Delegate, count and size are set before setup, because changes made afterwards stay unused until
// setup runs again.
std::shared_ptr<PopoverContent> makePanel(PopoverContentStyle style, int count, Size size,
                                          const std::shared_ptr<PopoverContentDelegate>& delegate)
{
    auto panel = PopoverContent::create(style);
    panel->setDelegate(delegate);
    panel->setBtnCount(count);
    panel->setBtnSize(size);
    panel->setup();
    return panel;
}

} // namespace

TEST(PopoverContent, StartsWithItsStyleNoButtonsLeftAlignmentZeroAndBlackTitles)
{
    Driver driver;
    auto panel = PopoverContent::create(PopoverContentStyles::Stepped);
    EXPECT_EQ(2, panel->style());
    EXPECT_TRUE(panel->buttons().empty());
    EXPECT_EQ(0, panel->horizontAlingment());
    EXPECT_EQ(Color::black(), panel->textColor());
    EXPECT_EQ(Autoresizing::None, panel->view()->autoresizingMask());
    EXPECT_TRUE(panel->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeLeft));
}

TEST(PopoverContent, LayoutOfTheThreeStyles)
{
    Driver driver;
    struct Case {
        PopoverContentStyle style;
        int count;
        Size size;
        const char* buttons;
        const char* view;
    };
    // Column places button i at y = i*h and row at x = i*w, the view being w by n*h or n*w by h.
    // Stepped widens each button by 10 per button from it to the end and shifts it right 10 per
    // step: with n = 3 and 150 by 45, button 0 is 180 wide at x 0, button 2 is 160 at x 20, and
    // the view is 180 by 135. With no buttons the view keeps one button's size.
    const Case cases[] = {
        {0, 0, {75, 25}, "", "{0,0,75,25}"},
        {0, 1, {75, 25}, "{0,0,75,25}", "{0,0,75,25}"},
        {0, 3, {75, 25}, "{0,0,75,25} {0,25,75,25} {0,50,75,25}", "{0,0,75,75}"},
        {1, 0, {75, 25}, "", "{0,0,75,25}"},
        {1, 1, {85, 25}, "{0,0,85,25}", "{0,0,85,25}"},
        {1, 2, {75, 25}, "{0,0,75,25} {75,0,75,25}", "{0,0,150,25}"},
        {1, 3, {75, 25}, "{0,0,75,25} {75,0,75,25} {150,0,75,25}", "{0,0,225,25}"},
        {2, 0, {150, 45}, "", "{0,0,150,45}"},
        {2, 1, {150, 45}, "{0,0,160,45}", "{0,0,160,45}"},
        {2, 2, {150, 45}, "{0,0,170,45} {10,45,160,45}", "{0,0,170,90}"},
        {2, 3, {150, 45}, "{0,0,180,45} {10,45,170,45} {20,90,160,45}", "{0,0,180,135}"},
        // A negative count counts as none.
        {0, -2, {75, 25}, "", "{0,0,75,25}"},
        {2, -1, {150, 45}, "", "{0,0,150,45}"},
    };
    auto menu = std::make_shared<Menu>();
    for (const auto& c : cases) {
        auto panel = makePanel(c.style, c.count, c.size, menu);
        SCOPED_TRACE("style " + std::to_string(c.style) + " n " + std::to_string(c.count));
        EXPECT_EQ(c.buttons, frames(*panel));
        EXPECT_EQ(c.view, str(panel->view()->frame()));
        // No divider image is set, so even a row's view holds only its buttons.
        EXPECT_EQ(size_t(std::max(c.count, 0)), panel->view()->subviewCount());
        // The same settings give exactly the same frames again.
        std::string before = frames(*panel);
        // Running setup again with unchanged settings must rebuild to identical frames and view
        // size.
        panel->setup();
        EXPECT_EQ(before, frames(*panel));
        EXPECT_EQ(c.view, str(panel->view()->frame()));
    }
}

TEST(PopoverContent, TitlesImagesAndLookFromTheSettings)
{
    Driver driver;
    auto menu = std::make_shared<Menu>();
    auto panel = PopoverContent::create(PopoverContentStyles::Column);
    panel->setDelegate(menu);
    panel->setBtnCount(2);
    panel->setBtnSize({120, 40});
    panel->setBtnBackgroundImage(Image::named("NavBarPopoverBtn"));
    panel->setBtnBackgroundImagePush(Image::named("NavBarPopoverBtnPush"));
    panel->setTextColor(Color::whiteColor());
    // Alignment 1 gives each button left-aligned content, checked below.
    panel->setHorizontAlingment(1);
    panel->setup();

    auto button = panel->buttons().at(1);
    EXPECT_EQ("Entry 1", button->title(ControlState::Normal));
    EXPECT_EQ(Color::whiteColor(), button->titleColor(ControlState::Normal));
    EXPECT_EQ(Font::named("Helvetica", 12), button->titleLabel()->font());
    EXPECT_TRUE(button->titleLabel()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(ContentHorizontalAlignment::Left, button->contentHorizontalAlignment());
    EXPECT_EQ(Image::named("folderIcon")->bitmap(), button->image(ControlState::Normal)->bitmap());
    EXPECT_EQ(ContentMode::ScaleAspectFit, button->imageView()->contentMode());
    auto background = button->backgroundImage(ControlState::Normal);
    ASSERT_TRUE(background);
    // The background is stretchable, with caps of 10 points at the left and top.
    EXPECT_EQ(10, background->leftCapWidth());
    EXPECT_EQ(10, background->topCapHeight());
    EXPECT_EQ(Image::named("NavBarPopoverBtnPush")->bitmap(),
              button->backgroundImage(ControlState::Highlighted)->bitmap());

    // The stepped column truncates long titles instead of shrinking them.
    auto stepped = makePanel(PopoverContentStyles::Stepped, 1, {150, 45}, menu);
    auto label = stepped->buttons().at(0)->titleLabel();
    EXPECT_FALSE(label->adjustsFontSizeToFitWidth());
    EXPECT_EQ(LineBreakMode::TailTruncation, label->lineBreakMode());
}

TEST(PopoverContent, RowDividersStandAtEachButtonsRightEdge)
{
    Driver driver;
    auto menu = std::make_shared<Menu>();
    auto panel = PopoverContent::create(PopoverContentStyles::Row);
    panel->setDelegate(menu);
    panel->setBtnCount(2);
    panel->setBtnSize({75, 25});
    auto divider = Image::named("ToolbarDarkPopoverDivider");
    panel->setDividerImage(divider);
    panel->setup();
    std::vector<std::string> dividers;
    for (auto& view : panel->view()->subviews())
        if (auto image = std::dynamic_pointer_cast<ImageView>(view)) {
            EXPECT_EQ(divider, image->image());
            dividers.push_back(str(image->frame()));
        }
    // Each divider sits at a button's right edge, x = (i+1)*75, as wide as the image and as tall
    // as the row.
    const std::string w = std::to_string(int(divider->size().width));
    EXPECT_EQ((std::vector<std::string>{"{75,0," + w + ",25}", "{150,0," + w + ",25}"}), dividers);

    // No divider in the column style.
    panel = PopoverContent::create(PopoverContentStyles::Column);
    panel->setDelegate(menu);
    panel->setBtnCount(2);
    panel->setBtnSize({75, 25});
    panel->setDividerImage(divider);
    panel->setup();
    // The count of two is the buttons alone.
    EXPECT_EQ(2u, panel->view()->subviewCount());
}

TEST(PopoverContent, TapsReportTheButtonIndex)
{
    Driver driver;
    auto menu = std::make_shared<Menu>();
    auto panel = makePanel(PopoverContentStyles::Column, 3, {100, 30}, menu);
    auto root = ViewController::create();
    driver.setRootViewController(root);
    // The panel's view goes into the window's root controller so the driver can deliver taps to
    // its buttons.
    root->view()->addSubview(panel->view());
    driver.tap(*panel->buttons().at(2));
    driver.tap(*panel->buttons().at(0));
    EXPECT_EQ((std::vector<int>{2, 0}), menu->clicked);
    EXPECT_EQ(panel.get(), menu->lastContent);

    // A disabled button takes no taps; indexes outside the buttons are ignored.
    panel->setEnabled(false, 1);
    // 3 equals the button count and -1 lies below 0; the checks below show only button 1 changed.
    panel->setEnabled(false, 3);
    panel->setEnabled(false, -1);
    EXPECT_FALSE(panel->buttons().at(1)->isEnabled());
    EXPECT_TRUE(panel->buttons().at(0)->isEnabled());
    EXPECT_TRUE(panel->buttons().at(2)->isEnabled());
    driver.tap(*panel->buttons().at(1));
    EXPECT_EQ((std::vector<int>{2, 0}), menu->clicked);
}

TEST(PopoverContent, ADelegateThatImplementsNothingGivesMuteUntitledButtons)
{
    Driver driver;
    auto silent = std::make_shared<SilentMenu>();
    auto panel = makePanel(PopoverContentStyles::Row, 2, {75, 25}, silent);
    for (auto& button : panel->buttons()) {
        // Without a click handler no touch-up action is attached; the title stays unset, so the
        // current title reads as empty, and no image is shown.
        EXPECT_FALSE(button->hasActions(ControlEvent::TouchUpInside));
        EXPECT_EQ(std::nullopt, button->title(ControlState::Normal));
        EXPECT_EQ("", button->currentTitle());
        EXPECT_FALSE(button->currentImage());
    }
}

TEST(PopoverContent, AFewerButtonSetupLeavesNoOldButtonAndIgnoresIndexesBeyondIt)
{
    Driver driver;
    auto menu = std::make_shared<Menu>();
    auto panel = makePanel(PopoverContentStyles::Row, 3, {75, 25}, menu);
    auto old = panel->buttons();
    panel->setBtnCount(1);
    panel->setup();
    ASSERT_EQ(1u, panel->buttons().size());
    EXPECT_EQ(1u, panel->view()->subviewCount());
    // Every button from the first setup, index 0 included, is detached: setup builds a fresh set
    // instead of reusing the old ones.
    for (auto& button : old) EXPECT_EQ(nullptr, button->superview());
    // Index 2 now lies beyond the single button, so neither the new button nor the detached old
    // one at 2 is disabled.
    panel->setEnabled(false, 2);
    EXPECT_TRUE(panel->buttons().at(0)->isEnabled());
    EXPECT_TRUE(old.at(2)->isEnabled());
}

TEST(PopoverContent, ChangingSettingsWithoutSetupLeavesThePanelAsItWas)
{
    Driver driver;
    auto menu = std::make_shared<Menu>();
    auto panel = makePanel(PopoverContentStyles::Column, 2, {75, 25}, menu);
    auto before = panel->buttons();
    // None of these reach the panel without setup, so the buttons, frames, missing background and
    // black titles from the first setup remain.
    panel->setBtnCount(5);
    panel->setBtnSize({10, 10});
    panel->setBtnBackgroundImage(Image::named("ToolbarRedPopoverBtn"));
    panel->setTextColor(Color::whiteColor());
    EXPECT_EQ(before, panel->buttons());
    EXPECT_EQ("{0,0,75,25} {0,25,75,25}", frames(*panel));
    EXPECT_EQ("{0,0,75,50}", str(panel->view()->frame()));
    EXPECT_FALSE(panel->buttons().at(0)->backgroundImage(ControlState::Normal));
    EXPECT_EQ(Color::black(), panel->buttons().at(0)->titleColor(ControlState::Normal));
}
