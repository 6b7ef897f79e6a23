#pragma once

#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace morvelt {

class AlertViewDelegate;
class Button;
class Label;
class ShieldView;
class TextField;

// Platform numbering.
enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

// A titled message with buttons (and text input in the input styles) in a box centred in the key window
// over a layer that takes every other touch. With text input the first field becomes first responder
// when shown, bringing the keyboard stand-in up. Timing as for action sheets.
class AlertView : public View {
public:
    using View::View;
    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             const std::string& cancelTitle = {},
                                             const std::vector<std::string>& otherTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int firstOtherButtonIndex() const;
    // The text fields of the input styles (login and password: 0 and 1); none otherwise.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    void show();
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return visible_; }
    std::vector<std::shared_ptr<Button>> buttons() const { return buttons_; }

    static constexpr double animationDuration = 0.3;
    static constexpr double width = 284;

private:
    void build();
    void buttonTapped(int index);
    void textChanged();

    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<ShieldView> shield_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

} // namespace morvelt
