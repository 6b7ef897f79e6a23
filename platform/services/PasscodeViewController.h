#pragma once

#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>

namespace morvelt {

class Button;
class Label;
class PasscodePanel;
class PasscodeViewControllerDelegate;
class TextField;
class View;

// A numeric passcode-entry screen: a bar with the screen's title and a Cancel button, and one panel at
// a time (tagged 0, -320 and -640) with a title, four boxes and a summary line. Digits come from the
// keyboard through a hidden field that is first responder while the screen shows; Backspace takes the
// last one back; they show as dots. The fourth digit completes the code. The delegate is held weakly.
// Fits a 320 x 240 sheet and a phone's full screen. Main thread only.
class PasscodeViewController : public ViewController, public TextFieldDelegate {
public:
    static std::shared_ptr<PasscodeViewController> create(std::weak_ptr<PasscodeViewControllerDelegate> delegate);

    std::shared_ptr<PasscodeViewControllerDelegate> delegate() const { return delegate_.lock(); }

    // The panel shown now, and each by index (0 entry, 1 confirmation, 2 spare).
    std::shared_ptr<PasscodePanel> currentPanel() const;
    std::shared_ptr<PasscodePanel> panel(size_t index) const;
    size_t currentPanelIndex() const { return current_; }
    // Show the following or the preceding panel (cleared), animated; nothing past either end.
    void nextPanel();
    void previousPanel();
    // Clears the digits of the shown panel.
    void clearPanel();
    // Cancel's action.
    void cancel();

    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Button> cancelButton() const { return cancelButton_; }
    std::shared_ptr<TextField> inputField() const { return input_; }

    static constexpr double barHeight = 44;
    static constexpr double slideDuration = 0.3;

    // ViewController
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

    // TextFieldDelegate: every change of the hidden field becomes digits of the shown panel.
    bool textFieldShouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(TextField&) override { return false; }

private:
    PasscodeViewController() = default;
    void showPanel(size_t index, bool animated);
    void layoutPanels();
    void takeDigit(char digit);
    void syncInput();

    std::weak_ptr<PasscodeViewControllerDelegate> delegate_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<View> panelsView_;
    std::array<std::shared_ptr<PasscodePanel>, 3> panels_;
    std::shared_ptr<TextField> input_;
    size_t current_ = 0;
};

} // namespace morvelt
