#pragma once

namespace morvelt {

class PasscodePanel;
class PasscodeViewController;

// What the passcode screen tells its owner. Every operation is optional; the defaults take every digit
// and leave the rest to the screen's owner.
class PasscodeViewControllerDelegate {
public:
    // A panel was shown (also the first, when the screen appears).
    virtual void passcodeViewControllerDidShowPanel(PasscodeViewController&, PasscodePanel&) {}
    // Asked before a digit is taken; `code` is the digits so far as a number. NO refuses the digit.
    virtual bool passcodeViewControllerShouldTakeDigit(PasscodeViewController&, PasscodePanel&, int code, int digit)
    {
        (void)code, (void)digit;
        return true;
    }
    // The fourth digit was entered; `code` is the four digits as a number. YES: the screen clears the
    // panel for another entry; NO: the owner decides what comes next.
    virtual bool passcodeViewControllerDidComplete(PasscodeViewController&, PasscodePanel&, int code)
    {
        (void)code;
        return false;
    }
    // Cancel was pressed.
    virtual void passcodeViewControllerDidCancel(PasscodeViewController&) {}

protected:
    ~PasscodeViewControllerDelegate() = default;
};

} // namespace morvelt
