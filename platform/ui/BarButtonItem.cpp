/*
 * Builds bar items and runs their action when a bar reports a tap.
 */
#include "platform/ui/BarButtonItem.h"

namespace morvelt {

std::shared_ptr<BarButtonItem> BarButtonItem::create(const std::string& title, BarButtonItemStyle style, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = title;
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

void BarButtonItem::performAction()
{
    if (!enabled_ || !action_) return;
    // The item and a copy of its action both outlive the call, even if the action drops the item
    // or replaces its action.
    auto self = shared_from_this();
    auto action = action_;
    action(*this);
}

} // namespace morvelt
