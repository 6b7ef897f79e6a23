#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserInfo.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class Button;
class ImageView;
class Label;
class ModalViewDelegate;
class TextFieldCatagory;
class TextView;

// What a dialog shows under its title; fixed at creation.
using ModalViewStyle = int;
namespace ModalViewStyles {
constexpr ModalViewStyle Plain = 0; // title and buttons only
constexpr ModalViewStyle TextField = 1; // a one-line text field
constexpr ModalViewStyle TextView = 2; // a read-only text view
constexpr ModalViewStyle Message = 3; // a message label of up to three lines
} // namespace ModalViewStyles

// The application's dialog: a layer ("alertBg") over the whole covered view with a box in the middle
// that holds a title, one content view of the style, and a row of buttons. A button tap goes to the
// delegate and leaves the dialog up until the owner hides it; a tap on the layer outside the box
// cancels the dialog. On the iPhone the box moves up while the keyboard is shown.
//
// The covered view is the split view's view on the iPad and the master navigation stack's view on the
// iPhone, chosen at creation (the key window when the application has neither). While shown, the
// covered view holds the dialog; the dialog knows the covered view weakly. The owner keeps one dialog
// per question and reuses it. Main thread only. A password typed into the field is never logged.
//
// From the keyboard: Return in the text field presses the first button (OK) when it is enabled, as a
// tap on it would; Escape cancels the dialog as a tap outside the box does. The dialog is its field's
// delegate for that; a dialog without a field takes the keys itself while shown.
class ModalView : public View, public TextFieldDelegate {
public:
    // initWithStyle:btnTitles: — built as described, not yet shown. No titles: no buttons.
    static std::shared_ptr<ModalView> create(ModalViewStyle style, const std::vector<std::string>& btnTitles);
    ~ModalView() override;

    void show();
    void hide();
    // hide, then didCancelModalView to the delegate. The layer calls it on touch-up inside.
    void cancel();
    // An index outside 0 to btnCount - 1 is ignored.
    void setEnabled(bool enabled, int index);

    // Properties
    std::shared_ptr<ImageView> contentView() const { return contentView_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ModalViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ModalViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& textFieldDefaultValue() const { return textFieldDefaultValue_; }
    void setTextFieldDefaultValue(std::string value) { textFieldDefaultValue_ = std::move(value); }
    // Style 1 only.
    std::shared_ptr<TextFieldCatagory> textField() const { return textField_; }
    // Style 2 only.
    std::shared_ptr<TextView> textView() const { return textView_; }
    // Style 3 only.
    std::shared_ptr<Label> messageLabel() const { return messageLabel_; }
    bool isShow() const { return isShow_; }
    ModalViewStyle style() const { return style_; }
    int btnCount() const { return btnCount_; }
    const UserInfo& userInfo() const { return userInfo_; }
    UserInfo& userInfo() { return userInfo_; }
    void setUserInfo(UserInfo userInfo) { userInfo_ = std::move(userInfo); }
    const std::vector<std::shared_ptr<Button>>& btns() const { return btns_; }
    std::shared_ptr<Button> backgroundButton() const { return bgButton_; }
    // The view the dialog covers (none when it is gone).
    std::shared_ptr<View> coveredView() const { return superView_.lock(); }

    // Handlers
    void btnClick(Button& button);
    void deviceOrientationDidChange(const Notification& notification);
    void keyboardWillShow(const Notification& notification);
    void keyboardWillHide(const Notification& notification);

    // Responder
    bool canBecomeFirstResponder() const override { return isShow_; }
    bool pressKey(EditingKey key, KeyModifiers modifiers) override;
    // TextFieldDelegate
    bool textFieldShouldReturn(TextField& field) override;

protected:
    friend class View; // View::make constructs it
    ModalView(ModalViewStyle style, std::vector<std::string> btnTitles);
    void didInit() override;
    void boundsDidChange(const Rect& old) override;

private:
    void buildButtons(double w, double h);

    std::weak_ptr<View> superView_;
    std::vector<std::string> btnTitles_;
    std::vector<std::shared_ptr<Button>> btns_;
    Rect contentViewFrame_;
    // While the keyboard has the box raised, the resting frame is not taken again, so repeated
    // will-show notices never make the box climb.
    bool raised_ = false;
    std::shared_ptr<ImageView> contentView_;
    std::shared_ptr<Label> titleLabel_;
    std::weak_ptr<ModalViewDelegate> delegate_;
    std::string textFieldDefaultValue_;
    std::shared_ptr<TextFieldCatagory> textField_;
    std::shared_ptr<TextView> textView_;
    bool isShow_ = false;
    ModalViewStyle style_;
    int btnCount_ = 0;
    UserInfo userInfo_;
    std::shared_ptr<Label> messageLabel_;
    std::shared_ptr<Button> bgButton_;
    NotificationToken orientationToken_, keyboardShowToken_, keyboardHideToken_;
};

} // namespace morvelt
