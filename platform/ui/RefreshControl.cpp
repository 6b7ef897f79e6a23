/*
 * Sits in the strip above a scroll view's content and fires when a drag pulls that content down
 * far enough; armed_ stops a second firing until the scroll view reports the drag's end.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/ui/ScrollView.h"

namespace morvelt {

void RefreshControl::didMoveToSuperview()
{
    Control::didMoveToSuperview();
    if (auto parent = superview()) {
        setFrame({0, -triggerDistance, parent->bounds().width(), triggerDistance});
        setAutoresizingMask(Autoresizing::FlexibleWidth);
    }
}

void RefreshControl::beginRefreshing()
{
    refreshing_ = true;
    setNeedsDisplay();
}

void RefreshControl::endRefreshing()
{
    refreshing_ = false;
    setNeedsDisplay();
}

void RefreshControl::scrollViewDidScroll(ScrollView& scrollView)
{
    if (refreshing_ || !armed_ || !isEnabled()) return;
    // Top inset 20 and offset -80 give a pull of 60, just enough.
    const double pulled = -(scrollView.contentOffset().y + scrollView.contentInset().top);
    if (pulled < triggerDistance) return;
    armed_ = false;
    beginRefreshing();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void RefreshControl::scrollViewDidEndDragging(ScrollView&)
{
    armed_ = true;
}

} // namespace morvelt
