/*
 * Builds each panel's subviews once and places them as one centred block. setDigits caps the
 * digits at codeLength and shows only how many there are, as a dot per filled box, never the
 * digits themselves.
 */
#include "platform/services/PasscodePanel.h"

#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {
constexpr const char* dot = "\u25CF";
}

// Runs once after construction; the labels it makes are the ones layoutSubviews places, so it must
// come first.
void PasscodePanel::didInit()
{
    View::didInit();
    titleLabel_ = Label::create();
    titleLabel_->setBackgroundColor(Color::clear());
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setTextColor(Color::white(0.2));
    addSubview(titleLabel_);
    for (auto& box : boxes_) {
        box = Label::create({0, 0, boxSize, boxSize});
        box->setBackgroundColor(Color::whiteColor());
        box->setCornerRadius(6);
        box->setFont(Font::systemFont(24));
        box->setTextAlignment(TextAlignment::Center);
        box->setTextColor(Color::black());
        addSubview(box);
    }
    summaryLabel_ = Label::create();
    summaryLabel_->setBackgroundColor(Color::clear());
    summaryLabel_->setFont(Font::systemFont(14));
    summaryLabel_->setTextAlignment(TextAlignment::Center);
    summaryLabel_->setTextColor(Color::rgba(0.7, 0.1, 0.1));
    addSubview(summaryLabel_);
    setNeedsLayout();
}

// Extra digits are cut off, so "12345" keeps "1234"; boxes past the count are emptied.
void PasscodePanel::setDigits(std::string digits)
{
    if (digits.size() > size_t(codeLength)) digits.resize(codeLength);
    digits_ = std::move(digits);
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setText(i < digits_.size() ? dot : "");
}

std::string PasscodePanel::dots() const
{
    std::string out;
    // "*" for a box with text, "_" for an empty one, so two entered digits give "**__".
    for (auto& box : boxes_) out += box->text().empty() ? "_" : "*";
    return out;
}

void PasscodePanel::layoutSubviews()
{
    // Title, boxes and summary as one block, centred in the upper part so the keyboard leaves it visible.
    const Rect b = bounds();
    // With four boxes of 50 and gaps of 15: 4*50 + 3*15 = 245.
    const double rowWidth = codeLength * boxSize + (codeLength - 1) * boxGap;
    // Clamped to 10..40, e.g. height 196 gives 33, height 500 gives 40, height 100 gives 10.
    const double top = std::max(10.0, std::min(40.0, (b.height() - 130) / 2));
    titleLabel_->setFrame({10, top, b.width() - 20, 24});
    // For width 320, floor(37.5) = 37, so the boxes start at 37, 102, 167 and 232.
    const double x0 = std::floor((b.width() - rowWidth) / 2);
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setFrame({x0 + double(i) * (boxSize + boxGap), top + 34, boxSize, boxSize});
    summaryLabel_->setFrame({10, top + 34 + boxSize + 12, b.width() - 20, 20});
}

} // namespace morvelt
