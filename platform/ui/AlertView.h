#pragma once

#include "platform/ui/ChoiceView.h"

#include <string>
#include <vector>

namespace morvelt {

class AlertViewDelegate;
class TextField;

// Platform numbering.
enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

// A titled message with buttons (and text input in the input styles) in a box centred in the key window
// over a layer that takes every other touch. With text input the first field becomes first responder
// when shown, bringing the keyboard stand-in up. Buttons, showing and dismissing as for every ChoiceView.
class AlertView : public ChoiceView {
public:
    using ChoiceView::ChoiceView;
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

    int firstOtherButtonIndex() const;
    // The text fields of the input styles (login and password: 0 and 1); none otherwise.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    void show();

    static constexpr double width = 284;

protected:
    // ChoiceView
    void willPresent() override;
    void didPresent() override;
    void clickedButtonAtIndex(int index) override;
    void willDismissWithButtonIndex(int index) override;
    void didDismissWithButtonIndex(int index) override;

private:
    void build();
    void textChanged();

    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> fields_;
};

} // namespace morvelt
