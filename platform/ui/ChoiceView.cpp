/*
 * Implements the shared button list and the show and dismiss cycle. Titles are kept by index; a
 * subclass builds buttons from them with clearForBuild and addButton, then presentInWindow puts
 * the view on a shield over the window. A tap runs buttonTapped, which reports the index and then
 * dismisses. Dismissal removes the views at once and, when animated, calls the did-dismiss hook
 * after animationDuration. The tap action and the did-present timer hold the view weakly, so
 * neither keeps a dismissed view alive.
 */
#include "platform/ui/ChoiceView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ShieldView.h"
#include "platform/ui/Window.h"

namespace morvelt {

int ChoiceView::addButtonWithTitle(const std::string& title)
{
    titles_.push_back(title);
    // The index is the title's position in the list: the third title added gets index 2.
    return int(titles_.size()) - 1;
}

std::string ChoiceView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= int(titles_.size())) return {};
    return titles_[size_t(index)];
}

void ChoiceView::clearForBuild()
{
    // Last first: each removal then finds its view at the end of the list.
    auto children = subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->removeFromSuperview();
    // Clearing and then resizing leaves one null slot per title, so addButton can store by index;
    // a title that gets no button keeps a null entry in buttons().
    buttons_.clear();
    buttons_.resize(titles_.size());
}

std::shared_ptr<Button> ChoiceView::addButton(int index, const Rect& frame)
{
    auto button = Button::create(ButtonType::Custom, frame);
    // `index` must be below the number of titles and clearForBuild must have run first: neither
    // the title nor the button slot is bounds-checked.
    button->setTitle(titles_[size_t(index)], ControlState::Normal);
    button->setTag(index);
    // A weak capture keeps the button's action from owning this view; once the view is gone, a tap
    // does nothing.
    std::weak_ptr<ChoiceView> weak = sharedAs<ChoiceView>();
    button->addAction(
        [weak, index](Control&) {
            if (auto self = weak.lock()) self->buttonTapped(index);
        },
        ControlEvent::TouchUpInside);
    addSubview(button);
    buttons_[size_t(index)] = button;
    return button;
}

void ChoiceView::presentInWindow(Window& window, const Color& shieldColor)
{
    auto self = sharedAs<ChoiceView>();
    auto shield = ShieldView::create(window.bounds());
    shield->setAutoresizingMask(Autoresizing::FlexibleSize);
    shield->setBackgroundColor(shieldColor);
    shield_ = shield;
    // willPresent runs before the view is added, so the delegate sees it not yet in the window.
    willPresent();
    shield->addSubview(self);
    window.addSubview(shield);
    visible_ = true;
    std::weak_ptr<ChoiceView> weak = self;
    // The timer checks visible_, so a view dismissed within animationDuration gets no didPresent
    // after its dismissal.
    RunLoop::main().performAfterDelay(animationDuration, [weak] {
        auto view = weak.lock();
        if (view && view->visible_) view->didPresent();
    });
}

void ChoiceView::buttonTapped(int index)
{
    // Held so the view outlives the delegate's click handler and the dismissal, which removes it
    // from its superview.
    auto self = sharedAs<ChoiceView>();
    clickedButtonAtIndex(index);
    dismissWithClickedButtonIndex(index, true);
}

void ChoiceView::dismissWithClickedButtonIndex(int index, bool animated)
{
    // A second dismissal, such as a tap after a dismissal from code, sends no delegate calls.
    if (!visible_) return;
    auto self = sharedAs<ChoiceView>();
    // Cleared before willDismiss, so a dismissal started from inside the delegate's will-dismiss
    // returns early.
    visible_ = false;
    willDismissWithButtonIndex(index);
    removeFromSuperview(); // a text field of ours that edits resigns here, taking the keyboard down
    if (auto shield = shield_.lock()) shield->removeFromSuperview();
    shield_.reset();
    // Captures the view strongly so it lives until did-dismiss, even after its shield and window
    // have let go of it.
    auto finish = [self, index] { self->didDismissWithButtonIndex(index); };
    if (animated) RunLoop::main().performAfterDelay(animationDuration, finish);
    else finish();
}

} // namespace morvelt
