/*
 * Builds a navigation bar with a centred title label and a back button that starts hidden. The
 * back button's action calls the onBack handler through a weak reference. layoutSubviews pins both
 * subviews to fixed offsets within the bounds.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace morvelt {

void NavigationBar::didInit()
{
    View::didInit();
    setBackgroundColor(Color::rgba(0.43, 0.52, 0.64));
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    titleLabel_ = Label::create();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setFont(Font::boldSystemFont(20));
    titleLabel_->setTextColor(Color::whiteColor());
    addSubview(titleLabel_);
    backButton_ = Button::create(ButtonType::RoundedRect);
    backButton_->setTitle("Back", ControlState::Normal);
    backButton_->setHidden(true);
    // A weak reference, so the bar's button and its action do not keep the bar alive in a cycle.
    std::weak_ptr<NavigationBar> weak = sharedAs<NavigationBar>();
    backButton_->addAction(
        [weak](Control&) {
            if (auto self = weak.lock(); self && self->onBack_) {
                // The handler is copied before the call, so it can replace onBack_ while it runs
                // without destroying itself.
                auto handler = self->onBack_;
                handler();
            }
        },
        ControlEvent::TouchUpInside);
    addSubview(backButton_);
    setNeedsLayout();
}

void NavigationBar::setTitle(const std::string& title)
{
    titleLabel_->setText(title);
}

void NavigationBar::setBackButtonShown(bool shown)
{
    backButton_->setHidden(!shown);
}

void NavigationBar::layoutSubviews()
{
    const Rect b = bounds();
    // With a 44-point-high bar, the button frame is {5, 7, 60, 30}.
    backButton_->setFrame({5, 7, 60, b.height() - 14});
    // The title starts at 70 and leaves 70 free on the right, so it stays centred in the bar. A
    // 320-wide bar gives a 180-wide title; below 140 the width is 0.
    titleLabel_->setFrame({70, 0, std::max(0.0, b.width() - 140), b.height()});
}

} // namespace morvelt
