#pragma once

#include "shell/PopoverContentDelegate.h"

#include "platform/ui/Image.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace morvelt {

class Button;
class ImageView;
class Label;
class NavBarDelegate;
class PopoverContent;
class PopoverController;

// The navigation bar's style, fixed at creation.
using NavBarStyle = int;
namespace NavBarStyles {
constexpr NavBarStyle Label = 0; // one centred label
constexpr NavBarStyle Subtitled = 1; // label and sub-label
constexpr NavBarStyle BackButton = 2; // back button, label and sub-label
// Any other value: no labels and no back button.
} // namespace NavBarStyles

// The role of the custom button at the bar's right edge.
using NavBarCustomButtonType = int;
namespace NavBarCustomButtonTypes {
constexpr NavBarCustomButtonType Hidden = 0;
constexpr NavBarCustomButtonType ViewMode = 1; // opens the view-mode menu (iPad detail pane)
constexpr NavBarCustomButtonType Preview = 2; // the preview toggle (iPhone browsers)
// Any other value is only stored: the button keeps its look and a tap does nothing.
} // namespace NavBarCustomButtonTypes

// The 44-point bar at the top of every screen: an icon, a back button (style 2), a title label with a
// grey sub-label, and the custom button at the right edge. Taps go to the delegate (the screen), and so
// does the choice in the view-mode menu ("Grid View", "Preview", "Archive"). Main thread only.
class NavBar : public View, public PopoverContentDelegate, public PopoverControllerDelegate {
public:
    // initWithFrame:style:
    static std::shared_ptr<NavBar> create(const Rect& frame, NavBarStyle style) { return make<NavBar>(frame, style); }

    NavBarStyle style() const { return style_; }
    std::shared_ptr<NavBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const ImageRef& iconImage() const { return iconImage_; }
    void setIconImage(ImageRef image);
    void setLabelText(const std::string& text);
    void setLabelTextColor(const Color& color);
    // Ignored in style 0.
    void setSubLabelText(const std::string& text);
    void setBackgroundImage(ImageRef image);
    // The back button's normal background; ignored unless the style is 2.
    void setBackButtonImage(ImageRef image);

    NavBarCustomButtonType customButtonType() const { return customBtnType_; }
    void setCustomButtonType(NavBarCustomButtonType type);
    // Keep the image for type 0, 1 or 2 and apply the current type again, so images and type may be
    // set in either order.
    void setSettingsButtonImage(ImageRef image);
    void setViewModeButtonImage(ImageRef image);
    void setPreviewButtonImage(ImageRef image);

    // The view-mode menu, built on first use.
    std::shared_ptr<PopoverController> popoverController();

    // Handlers
    void customBtnClick();
    void backBtnClick();
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void btnListModeClick();
    void btnPreviewModeClick();
    void btnArchiveModeClick();

    // PopoverContentDelegate
    std::optional<std::string> textForBtnAtIndex(int index, PopoverContent& content) override;
    ImageRef imageForBtnAtIndex(int index, PopoverContent& content) override;
    bool implementsClickedBtnAtIndex() const override { return true; }
    void clickedBtnAtIndex(int index, PopoverContent& content) override;

    // PopoverControllerDelegate: a tap outside the menu; the custom button is no longer selected; YES.
    bool popoverControllerShouldDismissPopover(PopoverController& controller) override;

    // The views, for the screens and for tests.
    std::shared_ptr<ImageView> iconView() const { return imgViewIcon_; }
    std::shared_ptr<ImageView> backgroundView() const { return imgViewBg_; }
    std::shared_ptr<Button> backButton() const { return btnBack_; }
    std::shared_ptr<Button> customButton() const { return btnCustom_; }
    std::shared_ptr<Label> label() const { return label_; }
    std::shared_ptr<Label> subLabel() const { return subLabel_; }

protected:
    friend class View; // View::make constructs it
    NavBar(const Rect& frame, NavBarStyle style) : View(frame), style_(style) {}
    void didInit() override;

private:
    ImageRef btnSettingsImage_;
    ImageRef btnViewModeImage_;
    ImageRef btnPreviewImage_;
    std::shared_ptr<ImageView> imgViewIcon_;
    std::shared_ptr<ImageView> imgViewBg_;
    std::shared_ptr<Button> btnBack_;
    std::shared_ptr<Button> btnCustom_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> subLabel_;
    NavBarStyle style_;
    NavBarCustomButtonType customBtnType_ = NavBarCustomButtonTypes::Hidden;
    std::shared_ptr<PopoverContent> popoverContent_;
    std::shared_ptr<PopoverController> popoverController_;
    ImageRef iconImage_;
    std::weak_ptr<NavBarDelegate> delegate_;
};

} // namespace morvelt
