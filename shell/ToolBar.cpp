/*
 * Builds the bar's six buttons from one table indexed by tag, lays them out as squares down the
 * bar, and routes each tap through btnClick to the delegate as the button's tag. The tag-addressed
 * setters find buttons through button(), which screens out tags outside the table. On phones,
 * didInit registers an orientation observer that reruns updateHelpForOrientation so Help hides in
 * landscape. On the iPad no observer is added and Help stays shown.
 */
#include "shell/ToolBar.h"

#include "shell/ToolBarBtnDelegate.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace morvelt {

namespace {

// One row per button; a null title means the button gets no title in any state.
struct ButtonLook {
    const char* title; // English key; none for Help
    ImageRef active; // highlighted and selected
    ImageRef disabled;
};

// In the order of the tags.
std::array<ButtonLook, ToolBarBtnTags::count> buttonLooks()
{
    // Array position is the tag, so the rows must keep the order of ToolBarBtnTags.
    return {{
        {"Add", Image::named("addBtnNormal"), Image::named("addBtnDisabled")},
        {"Share", Image::named("shareBtnNormal"), Image::named("shareBtnDisabled")},
        {"Copy", Image::named("ccpBtnNormal"), Image::named("ccpBtnDisabled")},
        {"Archive", Image::named("archiveBtnNormal"), Image::named("archiveBtnDisabled")},
        {"Delete", Image::named("deleteBtnNormal"), Image::named("deleteBtnDisabled")},
        {nullptr, Image::named("helpBtnNormal"), Image::named("helpBtnDisabled")},
    }};
}

bool isValidTag(ToolBarBtnTag tag)
{
    return tag >= 0 && tag < ToolBarBtnTags::count;
}

} // namespace

void ToolBar::didInit()
{
    View::didInit();
    if (Device::current().userInterfaceIdiom() != UserInterfaceIdiom::Pad) {
        // The observer holds the bar only weakly, so a notification arriving after the bar is gone
        // does nothing.
        std::weak_ptr<ToolBar> weak = sharedAs<ToolBar>();
        orientationToken_ = NotificationCenter::defaultCenter().observe(
            Device::OrientationDidChangeNotification, [weak](const Notification& notification) {
                if (auto self = weak.lock()) self->deviceOrientationDidChange(notification);
            });
    }

    setAutoresizingMask(Autoresizing::FlexibleHeight);
    background_ = ImageView::create(bounds());
    background_->setImage(Image::named("toolBarBG"));
    background_->setAutoresizingMask(Autoresizing::FlexibleHeight);
    addSubview(background_);

    // The bar's width is each button's side. With a 44-wide, 400-high bar: Add at y 0, Share 44,
    // Copy 88, Archive 132, Delete 176, and Help at 400 - 44 = 356.
    const double w = frame().width(), h = frame().height();
    auto looks = buttonLooks();
    auto self = sharedAs<ToolBar>();
    for (ToolBarBtnTag tag = 0; tag < ToolBarBtnTags::count; ++tag) {
        const ButtonLook& look = looks[size_t(tag)];
        auto button = Button::create(ButtonType::Custom);
        if (look.title) {
            button->setTitle(L(look.title), ControlState::Normal);
            button->setTitle("", ControlState::Disabled);
            // The title stands under the button's picture.
            button->setTitleEdgeInsets({w, 0, 0, 0});
            button->titleLabel()->setFont(Font::named("Helvetica", 8));
            button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        }
        button->setBackgroundImage(look.active, ControlState::Highlighted);
        button->setBackgroundImage(look.active, ControlState::Selected);
        button->setBackgroundImage(look.disabled, ControlState::Disabled);
        if (tag == ToolBarBtnTags::Help) {
            button->setFrame({0, h - w, w, w});
            // The flexible top margin keeps Help at the bottom edge as the bar's height changes.
            button->setAutoresizingMask(Autoresizing::FlexibleTopMargin);
        } else {
            button->setFrame({0, tag * w, w, w});
        }
        button->addTarget(self, &ToolBar::btnClick, ControlEvent::TouchUpInside);
        // The tag is what btnClick passes on to the delegate.
        button->setTag(tag);
        btns_[size_t(tag)] = button;
        addSubview(button);
    }
    btnAdd_ = btns_[ToolBarBtnTags::Add];
    btnShare_ = btns_[ToolBarBtnTags::Share];
    btnCCP_ = btns_[ToolBarBtnTags::Copy];
    btnArchive_ = btns_[ToolBarBtnTags::Archive];
    btnDelete_ = btns_[ToolBarBtnTags::Delete];
    btnHelp_ = btns_[ToolBarBtnTags::Help];
    // Sets Help's first visibility, since the observer only reacts to later turns.
    updateHelpForOrientation();

    for (auto& button : btns_) button->setEnabled(false);
}

std::shared_ptr<Button> ToolBar::button(ToolBarBtnTag tag) const
{
    // A null answer for an invalid tag lets the three setters skip it instead of indexing past the
    // array.
    return isValidTag(tag) ? btns_[size_t(tag)] : nullptr;
}

void ToolBar::setImage(ImageRef image, ToolBarBtnTag tag)
{
    if (auto b = button(tag)) b->setBackgroundImage(std::move(image), ControlState::Normal);
}

void ToolBar::setEnabled(bool enabled, ToolBarBtnTag tag)
{
    if (auto b = button(tag)) b->setEnabled(enabled);
}

void ToolBar::setSelected(bool selected, ToolBarBtnTag tag)
{
    if (auto b = button(tag)) b->setSelected(selected);
}

void ToolBar::setButtonTitleColor(const Color& color)
{
    for (auto& b : btns_) b->setTitleColor(color, ControlState::Normal);
}

void ToolBar::btnClick(Button& button)
{
    // With no live delegate the tap is dropped.
    if (auto delegate = delegate_.lock()) delegate->clickedBtn(button.tag());
}

void ToolBar::deviceOrientationDidChange(const Notification&)
{
    updateHelpForOrientation();
}

void ToolBar::updateHelpForOrientation()
{
    // Reads the status bar's orientation, not the notification's contents; on the iPad phone is
    // false, so Help is always shown.
    bool phone = Device::current().userInterfaceIdiom() != UserInterfaceIdiom::Pad;
    btnHelp_->setHidden(phone && Orientation::isLandscape(Application::shared().statusBarOrientation()));
}

} // namespace morvelt
