/*
 * Builds a bar view with a title label and a cancel button as subviews, and returns all three in
 * the struct. The caller adds bar.view to its sheet.
 */
#include "platform/services/SheetTitleBar.h"

#include "platform/foundation/Strings.h"

namespace morvelt {

SheetTitleBar SheetTitleBar::create(double width, double height, const std::string& title, std::function<void()> cancel)
{
    SheetTitleBar bar;
    bar.view = View::create({0, 0, width, height});
    bar.view->setBackgroundColor(Color::white(0.35));
    bar.view->setAutoresizingMask(Autoresizing::FlexibleWidth);
    // Inset 80 on both sides, so the title clears the cancel button, which spans x 6 to 74, and
    // stays centred in the bar.
    bar.titleLabel = Label::create({80, 0, width - 160, height});
    bar.titleLabel->setBackgroundColor(Color::clear());
    bar.titleLabel->setFont(Font::boldSystemFont(18));
    bar.titleLabel->setTextColor(Color::whiteColor());
    bar.titleLabel->setTextAlignment(TextAlignment::Center);
    bar.titleLabel->setAutoresizingMask(Autoresizing::FlexibleWidth);
    bar.titleLabel->setText(title);
    bar.view->addSubview(bar.titleLabel);
    bar.cancelButton = Button::create(ButtonType::RoundedRect, {6, 7, 68, 30});
    bar.cancelButton->setTitle(L("Cancel"), ControlState::Normal);
    // The button's action owns the moved cancel callback and calls it on each tap.
    bar.cancelButton->addAction([cancel = std::move(cancel)](Control&) { cancel(); }, ControlEvent::TouchUpInside);
    bar.view->addSubview(bar.cancelButton);
    return bar;
}

} // namespace morvelt
