/*
 * Sets up a clear, full-size shield, hidden at alpha 0, that holds a dark rounded box with a
 * spinner and a one-line label. show and hide fade the alpha and bump a shared generation counter,
 * so only the newest hide's fade end hides the view and stops the spinner. layoutSubviews sizes
 * the box around the spinner and the label text and centres it.
 */
#include "platform/services/ProgressOverlay.h"

#include "platform/graphics/TextMetrics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace morvelt {

void ProgressOverlay::didInit()
{
    ShieldView::didInit();
    setAutoresizingMask(Autoresizing::FlexibleSize);
    setBackgroundColor(Color::clear());
    setHidden(true);
    setAlpha(0);
    box_ = View::create();
    box_->setBackgroundColor(Color::rgba(0, 0, 0, 0.8));
    box_->setCornerRadius(10);
    box_->setUserInteractionEnabled(false);
    addSubview(box_);
    indicator_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    box_->addSubview(indicator_);
    label_ = Label::create();
    label_->setBackgroundColor(Color::clear());
    label_->setTextColor(Color::whiteColor());
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(1);
    box_->addSubview(label_);
    setNeedsLayout();
}

const std::string& ProgressOverlay::labelText() const
{
    return label_->text();
}

void ProgressOverlay::setLabelText(const std::string& text)
{
    label_->setText(text);
    setNeedsLayout();
}

void ProgressOverlay::show(bool animated)
{
    showing_ = true;
    ++generation_;
    // Raised to the front so it covers views added to the window after it.
    if (auto parent = superview()) parent->bringSubviewToFront(sharedView());
    setHidden(false);
    indicator_->startAnimating();
    if (animated) Animation::animate(animationDuration, [this] { setAlpha(1); });
    else setAlpha(1);
}

void ProgressOverlay::hide(bool animated)
{
    showing_ = false;
    const unsigned generation = ++generation_;
    std::weak_ptr<ProgressOverlay> weak = sharedAs<ProgressOverlay>();
    auto finish = [weak, generation](bool) {
        auto self = weak.lock();
        // A show or a later hide after this one changes showing_ or generation_. For example, hide
        // then show before the fade ends leaves the generation one higher, so this end returns
        // without hiding.
        if (!self || self->showing_ || self->generation_ != generation) return;
        self->setHidden(true);
        self->indicator_->stopAnimating();
    };
    if (animated) {
        Animation::animate(
            animationDuration, [this] { setAlpha(0); }, finish);
    } else {
        setAlpha(0);
        finish(true);
    }
}

void ProgressOverlay::layoutSubviews()
{
    const Rect b = bounds();
    const double margin = 20;
    const Size spinner = indicator_->frame().size;
    const std::string& text = label_->text();
    Size textSize = text.empty() ? Size{0, 0} : TextMetrics::sizeOf(text, label_->font());
    // The text width is capped at the bounds less 80, so the box, 40 wider than the text, fits
    // with 20 to spare on each side.
    textSize.width = std::min(std::ceil(textSize.width), std::max(0.0, b.width() - 4 * margin));
    textSize.height = std::ceil(textSize.height);
    // For example, a 37-point-square spinner with 120 by 20 text gives a box 160 wide and 37 + 8 +
    // 20 + 40 = 105 high; with no text, the gap and the label height drop out.
    const double width = std::max({spinner.width, textSize.width, 80.0}) + 2 * margin;
    const double height = spinner.height + (text.empty() ? 0 : 8 + textSize.height) + 2 * margin;
    box_->setFrame({std::round(b.midX() - width / 2), std::round(b.midY() - height / 2), width, height});
    indicator_->setFrame({(width - spinner.width) / 2, margin, spinner.width, spinner.height});
    label_->setFrame({margin, margin + spinner.height + 8, width - 2 * margin, textSize.height});
}

} // namespace morvelt
