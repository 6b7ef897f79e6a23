/*
 * Builds and presents an action sheet on top of ChoiceView. create stores the title and a weak
 * delegate. The long form also adds buttons in the order destructive, others, cancel, recording
 * the destructive and cancel indices. showInView lays the buttons out for the window's width, pins
 * the sheet to the window's bottom and presents it over a dimming layer. The ChoiceView hooks
 * forward each notice to the delegate only while it is still alive.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/foundation/Log.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace morvelt {

std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate)
{
    auto sheet = make<ActionSheet>(Rect{});
    sheet->title_ = title;
    sheet->delegate_ = std::move(delegate);
    return sheet;
}

std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 const std::string& cancelTitle, const std::string& destructiveTitle,
                                                 const std::vector<std::string>& otherTitles)
{
    auto sheet = create(title, std::move(delegate));
    // The destructive button, when given, is added first, so it gets index 0.
    if (!destructiveTitle.empty()) sheet->destructiveIndex_ = sheet->addButtonWithTitle(destructiveTitle);
    for (auto& t : otherTitles) sheet->addButtonWithTitle(t);
    // Cancel is added last. For example, destructive "Delete", others {"A"} and cancel "Cancel"
    // give indices 0, 1 and 2.
    if (!cancelTitle.empty()) sheet->cancelIndex_ = sheet->addButtonWithTitle(cancelTitle);
    return sheet;
}

void ActionSheet::setTitle(const std::string& title)
{
    title_ = title;
    setNeedsDisplay();
}

void ActionSheet::setActionSheetStyle(ActionSheetStyle style)
{
    style_ = style;
    setNeedsDisplay();
}

// Returns the first index that is neither cancel nor destructive: 1 in the example above, or -1
// when every button is one of those two.
int ActionSheet::firstOtherButtonIndex() const
{
    for (int i = 0; i < int(titles_.size()); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

void ActionSheet::build(double width)
{
    clearForBuild();
    const double margin = 20, buttonHeight = 44, gap = 8;
    double y = 10;
    if (!title_.empty()) {
        titleLabel_ = Label::create({margin, y, width - 2 * margin, 30});
        titleLabel_->setText(title_);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setBackgroundColor(Color::clear());
        titleLabel_->setTextColor(Color::whiteColor());
        titleLabel_->setFont(Font::systemFont(13));
        addSubview(titleLabel_);
        y += 30 + gap;
    }
    // Lists the buttons in index order with cancel moved to the end. A cancel index outside
    // titles_ is left out.
    std::vector<int> order;
    for (int i = 0; i < int(titles_.size()); ++i)
        if (i != cancelIndex_) order.push_back(i);
    if (cancelIndex_ >= 0 && cancelIndex_ < int(titles_.size())) order.push_back(cancelIndex_);
    for (int index : order) {
        // The extra gap before cancel appears only when other buttons come before it.
        if (index == cancelIndex_ && order.size() > 1) y += gap;
        auto button = addButton(index, {margin, y, width - 2 * margin, buttonHeight});
        button->setTitleColor(index == cancelIndex_ || index == destructiveIndex_ ? Color::whiteColor()
                                                                                  : Color::black(),
                              ControlState::Normal);
        button->setBackgroundColor(index == destructiveIndex_  ? Color::rgba(0.8, 0.1, 0.1)
                                       : index == cancelIndex_ ? Color::white(0.2)
                                                               : Color::white(0.95));
        y += buttonHeight + gap;
    }
    // Height follows from y. With a title, one other button and cancel: 10 → 48 → 100 → (gap) 108
    // → 160, so the frame is 170 tall.
    setFrame({0, 0, width, y + 10});
}

void ActionSheet::showInView(View& view)
{
    auto window = view.window();
    if (!window) {
        Log::line("ActionSheet", "Cannot show in a view that is not in a window");
        return;
    }
    // A sheet already on screen is not presented a second time.
    if (isVisible()) return;
    const Rect w = window->bounds();
    // The layout is rebuilt for the current window width on each show.
    build(w.width());
    setBackgroundColor(style_ == ActionSheetStyle::BlackOpaque ? Color::black() : Color::rgba(0.1, 0.1, 0.1, 0.85));
    // Uses the height that build just set, so the sheet's bottom edge meets the window's bottom
    // edge.
    setFrame({0, w.height() - frame().height(), w.width(), frame().height()});
    // Keeps the sheet full-width and at the bottom when the window resizes or rotates.
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    presentInWindow(*window, Color::rgba(0, 0, 0, 0.3));
}

void ActionSheet::willPresent()
{
    if (auto d = delegate()) d->willPresentActionSheet(*this);
}

void ActionSheet::didPresent()
{
    if (auto d = delegate()) d->didPresentActionSheet(*this);
}

void ActionSheet::clickedButtonAtIndex(int index)
{
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::willDismissWithButtonIndex(int index)
{
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
}

void ActionSheet::didDismissWithButtonIndex(int index)
{
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

} // namespace morvelt
