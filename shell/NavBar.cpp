/*
 * Builds the bar's subviews from its frame and style, and sends taps on the icon, the back button
 * and the custom button to the weakly held delegate. The custom button's look and action follow
 * customBtnType_. The three image setters apply that type again, so images and type can be set in
 * either order. As the view-mode button, it opens a popover menu built on first use. The bar is
 * that menu's content delegate: it supplies each entry's text and image, and turns the chosen
 * index into a view-mode choice for the delegate before dismissing the menu.
 */
#include "shell/NavBar.h"

#include "shell/AppDelegate.h" // the popover background style names
#include "shell/NavBarDelegate.h"
#include "shell/PopoverContent.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Touch.h"

namespace morvelt {

void NavBar::didInit()
{
    View::didInit();
    setAutoresizingMask(Autoresizing::FlexibleWidth);

    // Whole points, and integer divisions below.
    const int w = int(frame().width());
    const int h = int(frame().height());

    imgViewBg_ = ImageView::create(bounds());
    imgViewBg_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    addSubview(imgViewBg_);

    imgViewIcon_ = ImageView::create({5, 5, double(h - 10), double(h - 10)});
    addSubview(imgViewIcon_);

    btnCustom_ = Button::create(ButtonType::Custom, {double(w - h + 5), 5, double(h - 10), double(h - 10)});
    btnCustom_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    // The labels end at the custom button's left edge. For style 2 with h = 44, they start at 88
    // and are 281 - 88 = 193 wide, with each row h / 2 = 22 high.
    const double customX = btnCustom_->frame().x();

    auto makeLabel = [this](const Rect& frame) {
        auto label = Label::create(frame);
        label->setBackgroundColor(Color::clear());
        addSubview(label);
        return label;
    };

    // In style 0 with a 320 by 44 frame, the centred label is at (80, 11) and is 160 by 22.
    switch (style_) {
    case NavBarStyles::BackButton:
        btnBack_ = Button::create(ButtonType::Custom, {double(h), 5, double(h - 10), double(h - 10)});
        btnBack_->setBackgroundImage(Image::named("backBtnNormal.png"), ControlState::Highlighted);
        btnBack_->setBackgroundImage(Image::named("backBtnNormal.png"), ControlState::Selected);
        addSubview(btnBack_);
        label_ = makeLabel({double(2 * h), 5, customX - 2 * h, double(h / 2)});
        label_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        subLabel_ = makeLabel({double(2 * h), double(h / 2), customX - 2 * h, double(h / 2)});
        subLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        break;
    case NavBarStyles::Subtitled:
        label_ = makeLabel({double(h + 5), 5, customX - (h + 5), double(h / 2)});
        subLabel_ = makeLabel({double(h + 5), double(h / 2), customX - (h + 5), double(h / 2)});
        label_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin);
        subLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin);
        break;
    case NavBarStyles::Label:
        label_ = makeLabel({double(w / 4), double(h / 4), double(w / 2), double(h / 2)});
        label_->setTextAlignment(TextAlignment::Center);
        label_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth |
                                    Autoresizing::FlexibleRightMargin);
        break;
    // No label is created here, so label_ stays null and the text setters do nothing.
    default: break;
    }
    // Only styles 1 and 2 create a sub-label. Here both rows become left-aligned with smaller
    // fonts, while style 0 keeps its centred label.
    if (subLabel_) {
        label_->setTextAlignment(TextAlignment::Left);
        label_->setFont(Font::systemFont(15));
        subLabel_->setTextAlignment(TextAlignment::Left);
        subLabel_->setTextColor(Color::white(0.5));
        subLabel_->setFont(Font::systemFont(12));
    }
    // Added after the labels, so the custom button is drawn above any label that reaches it.
    addSubview(btnCustom_);

    auto self = sharedAs<NavBar>();
    btnCustom_->addTarget(self, &NavBar::customBtnClick, ControlEvent::TouchUpInside);
    if (btnBack_) btnBack_->addTarget(self, &NavBar::backBtnClick, ControlEvent::TouchUpInside);
}

void NavBar::setIconImage(ImageRef image)
{
    iconImage_ = image;
    imgViewIcon_->setImage(std::move(image));
}

void NavBar::setLabelText(const std::string& text)
{
    if (label_) label_->setText(text);
}

void NavBar::setLabelTextColor(const Color& color)
{
    if (label_) label_->setTextColor(color);
}

void NavBar::setSubLabelText(const std::string& text)
{
    if (subLabel_) subLabel_->setText(text);
}

void NavBar::setBackgroundImage(ImageRef image)
{
    imgViewBg_->setImage(std::move(image));
}

void NavBar::setBackButtonImage(ImageRef image)
{
    if (style_ == NavBarStyles::BackButton && btnBack_)
        btnBack_->setBackgroundImage(std::move(image), ControlState::Normal);
}

void NavBar::setCustomButtonType(NavBarCustomButtonType type)
{
    // The active image serves both the highlighted and the selected state; the button stays
    // selected while the view-mode menu is open.
    auto apply = [this](bool hidden, const ImageRef& normal, ImageRef active) {
        btnCustom_->setHidden(hidden);
        btnCustom_->setBackgroundImage(normal, ControlState::Normal);
        btnCustom_->setBackgroundImage(active, ControlState::Highlighted);
        btnCustom_->setBackgroundImage(active, ControlState::Selected);
    };
    switch (type) {
    // The hidden type still installs its images, so the button already has a look if it is later
    // shown.
    case NavBarCustomButtonTypes::Hidden: apply(true, btnSettingsImage_, Image::named("settingsBtnNormal")); break;
    case NavBarCustomButtonTypes::ViewMode: apply(false, btnViewModeImage_, Image::named("listBtnNormal")); break;
    case NavBarCustomButtonTypes::Preview: apply(false, btnPreviewImage_, Image::named("previewBtnNormal")); break;
    default: break;
    }
    // Stored even for a type the switch does not know. The button then keeps its previous look,
    // and customBtnClick does nothing for it.
    customBtnType_ = type;
}

void NavBar::setSettingsButtonImage(ImageRef image)
{
    btnSettingsImage_ = std::move(image);
    // Applies the current type again, so the new image shows at once if this type is active.
    setCustomButtonType(customBtnType_);
}

void NavBar::setViewModeButtonImage(ImageRef image)
{
    btnViewModeImage_ = std::move(image);
    setCustomButtonType(customBtnType_);
}

void NavBar::setPreviewButtonImage(ImageRef image)
{
    btnPreviewImage_ = std::move(image);
    setCustomButtonType(customBtnType_);
}

void NavBar::backBtnClick()
{
    if (auto delegate = delegate_.lock()) delegate->backButtonClick();
}

void NavBar::touchesEnded(const TouchSet& touches, const Event&)
{
    // Only the first touch counts, and only when it ends inside the icon's frame, in the bar's
    // coordinates.
    if (touches.empty()) return;
    Point location = touches.front()->locationInView(this);
    Rect iconFrame = imgViewIcon_->frame();
    if (!iconFrame.contains(location)) return;
    if (auto delegate = delegate_.lock()) delegate->clickedNavBarIcon(iconFrame);
}

std::optional<std::string> NavBar::textForBtnAtIndex(int index, PopoverContent&)
{
    switch (index) {
    // Indexes 0 to 2 match the three buttons set in popoverController and the cases in
    // clickedBtnAtIndex; any other index has no entry.
    case 0: return L("Grid View");
    case 1: return L("Preview");
    case 2: return L("Archive");
    default: return std::nullopt;
    }
}

ImageRef NavBar::imageForBtnAtIndex(int index, PopoverContent&)
{
    switch (index) {
    case 0: return Image::named("listModeIcon");
    case 1: return Image::named("previewModeIcon");
    case 2: return Image::named("archiveModeIcon");
    default: return nullptr;
    }
}

void NavBar::btnListModeClick()
{
    if (auto d = delegate()) d->navBarDidChooseViewMode(DetailViewMode::List);
}

void NavBar::btnPreviewModeClick()
{
    if (auto d = delegate()) d->navBarDidChooseViewMode(DetailViewMode::Preview);
}

void NavBar::btnArchiveModeClick()
{
    if (auto d = delegate()) d->navBarDidChooseViewMode(DetailViewMode::Archive);
}

} // namespace morvelt

namespace morvelt {

void NavBar::customBtnClick()
{
    // For the hidden type, or any value not listed, a tap does nothing.
    switch (customBtnType_) {
    case NavBarCustomButtonTypes::Preview:
        if (auto delegate = delegate_.lock()) delegate->previewButtonClick();
        break;
    case NavBarCustomButtonTypes::ViewMode:
        // Stays selected until popoverControllerShouldDismissPopover clears it on a tap outside
        // the menu.
        btnCustom_->setSelected(true);
        popoverController()->presentPopoverFromRect(btnCustom_->frame(), *this, PopoverArrowDirection::Any, true);
        break;
    default: break;
    }
}

std::shared_ptr<PopoverController> NavBar::popoverController()
{
    // Built once. The content and the controller are both kept in members and reused on every
    // later tap.
    if (popoverController_) return popoverController_;
    auto normal = Image::named("NavBarPopoverBtn");
    auto pushed = Image::named("NavBarPopoverBtnPush");

    popoverContent_ = PopoverContent::create(PopoverContentStyles::Column);
    popoverContent_->setDelegate(sharedAs<NavBar>());
    popoverContent_->setBtnCount(3);
    // Each entry takes its size from the normal background image.
    popoverContent_->setBtnSize(normal->size());
    popoverContent_->setBtnBackgroundImage(normal);
    popoverContent_->setBtnBackgroundImagePush(pushed);
    popoverContent_->setTextColor(Color::whiteColor());
    popoverContent_->setHorizontAlingment(int(ContentHorizontalAlignment::Left));
    popoverContent_->setup();

    popoverController_ = PopoverController::create(popoverContent_);
    popoverController_->setPopoverBackgroundViewClass(PopoverBgViewToolbarDark);
    popoverController_->setDelegate(sharedAs<NavBar>());
    // Reads the content view's frame after setup has laid it out, so setup must run first.
    popoverController_->setPopoverContentSize(popoverContent_->view()->frame().size, true);
    return popoverController_;
}

void NavBar::clickedBtnAtIndex(int index, PopoverContent&)
{
    // The action pops the detail stack, which may release the screen that owns this bar; the bar stays
    // alive until it has dismissed its menu.
    auto self = sharedAs<NavBar>();
    switch (index) {
    case 0: btnListModeClick(); break;
    case 1: btnPreviewModeClick(); break;
    case 2: btnArchiveModeClick(); break;
    default: break;
    }
    // Dismissed only after the delegate has acted on the choice.
    if (popoverController_) popoverController_->dismissPopoverAnimated(true);
}

bool NavBar::popoverControllerShouldDismissPopover(PopoverController&)
{
    // Clears the selected state set when the menu opened. Returning true lets the menu close.
    btnCustom_->setSelected(false);
    return true;
}

} // namespace morvelt
