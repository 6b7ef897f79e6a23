/*
 * Keeps a control's enabled, selected and highlighted flags, combines them into the state bit
 * mask, and turns tracked touches into control events for the registered actions. Each state
 * setter ignores a value equal to the current one; otherwise it calls stateDidChange and asks for
 * a redraw. Touches run began, then moved, then ended or cancelled. Began turns tracking on, and
 * the later handlers return early unless it is on. Only the first touch of a set gives the
 * position and the tap count.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Touch.h"

#include <algorithm>

namespace morvelt {

void Control::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling drops the highlight in the same change, so stateDidChange sees Disabled without
    // Highlighted.
    if (!enabled) highlighted_ = false;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (selected == selected_) return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

ControlStates Control::state() const
{
    // A pressed, selected control gives Highlighted|Selected = 1|4 = 5; a disabled one gives 2.
    ControlStates s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment)
{
    // Unlike the state setters, this does not compare with the old value, so the hook runs even
    // when the alignment is the same.
    horizontalAlignment_ = alignment;
    contentHorizontalAlignmentDidChange();
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment)
{
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

void Control::addAction(Action action, ControlEvents events)
{
    // An empty action or an empty event mask is dropped, so no stored entry has zero events.
    if (action && events) actions_.push_back({events, std::move(action)});
}

void Control::removeActions(ControlEvents events)
{
    // Only the given bits are cleared. An entry for TouchDown|TouchUpInside that loses
    // TouchUpInside stays for TouchDown; an entry left with no bits is erased.
    for (auto& entry : actions_) entry.events &= ~events;
    std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

bool Control::hasActions(ControlEvents events) const
{
    return std::any_of(actions_.begin(), actions_.end(), [&](const Entry& e) { return (e.events & events) != 0; });
}

void Control::sendActionsForControlEvents(ControlEvents events)
{
    auto self = sharedView(); // an action may remove the control
    // The due actions are copied first, so actions added or removed during the pass change neither
    // this loop nor its set; an action removed during the pass still runs.
    std::vector<Action> due;
    for (auto& entry : actions_)
        if (entry.events & events) due.push_back(entry.action);
    for (auto& action : due) action(*this);
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event)
{
    if (!enabled_) return nullptr;
    return View::hitTest(point, event);
}

void Control::touchesBegan(const TouchSet& touches, const Event&)
{
    if (touches.empty()) return;
    auto self = sharedView();
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    ControlEvents events = ControlEvent::TouchDown;
    // The second tap of a double tap sends TouchDown|TouchDownRepeat in one call.
    if (touches.front()->tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (!tracking_ || touches.empty()) return;
    auto self = sharedView();
    const bool inside = pointInside(touches.front()->locationInView(this), &event);
    ControlEvents events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter or exit is added only on the move that crosses the edge. Moving from inside to outside
    // sends TouchDragOutside|TouchDragExit; later moves outside send TouchDragOutside alone.
    if (inside != touchInside_) events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    touchInside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (!tracking_ || touches.empty()) return;
    auto self = sharedView();
    const bool inside = pointInside(touches.front()->locationInView(this), &event);
    // Tracking is cleared and the highlight dropped before the actions run, so an action sees the
    // control already out of its highlighted state.
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    // A control disabled during the touch still stops tracking but sends no touch-up.
    if (enabled_) sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event&)
{
    if (!tracking_) return;
    auto self = sharedView();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    // Unlike touchesEnded, this sends its event even when the control is disabled, and it needs no
    // touches in the set.
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

} // namespace morvelt
