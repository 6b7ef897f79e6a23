#pragma once

#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <string>

namespace morvelt {

class Label;

// One panel of the passcode screen: a title, four boxes that show the entered digits as dots, and a
// summary line below them. Tagged by its place (0, -320, -640).
class PasscodePanel : public View {
public:
    static std::shared_ptr<PasscodePanel> create(const Rect& frame) { return make<PasscodePanel>(frame); }

    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Label> summaryLabel() const { return summaryLabel_; }

    // The digits entered so far (at most four).
    const std::string& digits() const { return digits_; }
    void setDigits(std::string digits);
    void clear() { setDigits({}); }
    // The dots shown, one character per box ("●" or ""), for tests.
    std::string dots() const;

    static constexpr int codeLength = 4;
    static constexpr double boxSize = 50;
    static constexpr double boxGap = 15;

    void layoutSubviews() override;

protected:
    friend class View; // View::make constructs it
    explicit PasscodePanel(const Rect& frame) : View(frame) {}
    void didInit() override;

private:
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> summaryLabel_;
    std::array<std::shared_ptr<Label>, codeLength> boxes_;
    std::string digits_;
};

} // namespace morvelt
