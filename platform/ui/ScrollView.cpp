/*
 * Scrolls by moving the bounds origin. The pan turns the finger's translation since the drag began
 * into an offset, halved past the ends when bouncing, and the lift snaps it back within range.
 * Every origin change, by touch or by code, reaches boundsDidChange. That calls didScroll, then
 * the refresh controls while dragging, then the delegate.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollViewDelegate.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

// The scroll view's own pan: it begins only along an axis the scroll view can scroll.
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollPanGestureRecognizer(std::weak_ptr<ScrollView> scrollView) : scrollView_(std::move(scrollView)) {}

protected:
    bool canBeginWithMovement(Point delta) const override
    {
        auto scroll = scrollView_.lock();
        if (!scroll || !scroll->isScrollEnabled()) return false;
        // Ties go vertical: a move of (3, -3) tests vertical scrolling.
        const bool vertical = std::fabs(delta.y) >= std::fabs(delta.x);
        return vertical ? scroll->canScrollVertically() : scroll->canScrollHorizontally();
    }

private:
    // Weak, since the scroll view owns this recogniser through pan_; once the view is gone the pan
    // never begins.
    std::weak_ptr<ScrollView> scrollView_;
};

void ScrollView::didInit()
{
    View::didInit();
    setClipsToBounds(true);
    auto self = sharedAs<ScrollView>();
    pan_ = std::make_shared<ScrollPanGestureRecognizer>(self);
    pan_->addTarget(self, &ScrollView::handlePan);
    addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(Size size)
{
    contentSize_ = size;
    setNeedsDisplay();
}

void ScrollView::setContentInset(EdgeInsets insets)
{
    contentInset_ = insets;
    setNeedsDisplay();
}

Point ScrollView::minimumContentOffset() const
{
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maximumContentOffset() const
{
    const Size b = bounds().size;
    const Point min = minimumContentOffset();
    // Never below the minimum, so short content rests only there. Example: height 1000 in bounds
    // 400 with top inset 20 gives y from -20 to 600; height 300 gives -20 to -20.
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clampedOffset(Point p) const
{
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

bool ScrollView::canScrollHorizontally() const
{
    return alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

void ScrollView::setContentOffset(Point offset, bool)
{
    Rect b = bounds();
    // The animated flag is ignored and the offset is not clamped here; an unchanged origin sends
    // no scroll notices.
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    const Rect b = bounds();
    Point offset = b.origin;
    // The far edge is matched first and the near edge after, so a rect taller than the bounds
    // shows its top. Bounds 0 to 400 and rect 100 to 600 give 200, then 100.
    if (rect.maxX() > b.maxX()) offset.x = rect.maxX() - b.width();
    if (rect.minX() < offset.x) offset.x = rect.minX();
    if (rect.maxY() > b.maxY()) offset.y = rect.maxY() - b.height();
    if (rect.minY() < offset.y) offset.y = rect.minY();
    setContentOffset(clampedOffset(offset), animated);
}

bool ScrollView::scrollBy(Point delta)
{
    // During a drag each pan change sets the offset from the drag's start, which would overwrite a
    // wheel move.
    if (!scrollEnabled_ || dragging_) return false;
    const Point from = contentOffset(), min = minimumContentOffset(), max = maximumContentOffset();
    Point to = from;
    if (canScrollHorizontally() && delta.x != 0) to.x = std::clamp(from.x + delta.x, min.x, max.x);
    if (canScrollVertically() && delta.y != 0) to.y = std::clamp(from.y + delta.y, min.y, max.y);
    if (to == from) return false;
    setContentOffset(to);
    return true;
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows)
{
    showsVertical_ = shows;
    setNeedsDisplay();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    showsHorizontal_ = shows;
    setNeedsDisplay();
}

void ScrollView::setIndicatorStyle(ScrollIndicatorStyle style)
{
    indicatorStyle_ = style;
    setNeedsDisplay();
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
}

void ScrollView::boundsDidChange(const Rect& old)
{
    View::boundsDidChange(old);
    // Changes of size alone are not scrolls; self keeps the view alive while the hooks and the
    // delegate run.
    if (old.origin == bounds().origin) return;
    auto self = sharedView();
    didScroll();
    // Refresh controls hear only offsets moved during a drag, so scrolling by code never starts a
    // refresh.
    if (dragging_)
        for (auto& child : subviews())
            if (auto refresh = std::dynamic_pointer_cast<RefreshControl>(child)) refresh->scrollViewDidScroll(*this);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::handlePan(PanGestureRecognizer& pan)
{
    auto self = sharedView();
    switch (pan.state()) {
    case GestureState::Began:
        dragging_ = true;
        dragStartOffset_ = contentOffset();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        // Falls through so that the first movement already moves the content.
        [[fallthrough]];
    case GestureState::Changed: {
        const Point t = pan.translationInView(this);
        Point wanted = dragStartOffset_;
        if (canScrollHorizontally()) wanted.x -= t.x;
        if (canScrollVertically()) wanted.y -= t.y;
        Point offset = clampedOffset(wanted);
        // Example: start 0, minimum 0, finger 80 down gives wanted -80 and offset -40. With a top
        // inset of 0, a refresh control's 60 needs a 120 drag.
        if (bounces_) {
            // Past an end the content follows the finger at half speed.
            offset.x += (wanted.x - offset.x) / 2;
            offset.y += (wanted.y - offset.y) / 2;
        }
        setContentOffset(offset);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        // Cleared before the snap-back below, so the return within range cannot trigger a refresh
        // control.
        dragging_ = false;
        for (auto& child : subviews())
            if (auto refresh = std::dynamic_pointer_cast<RefreshControl>(child))
                refresh->scrollViewDidEndDragging(*this);
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
        setContentOffset(clampedOffset(contentOffset()), true);
        break;
    default: break;
    }
}

} // namespace morvelt
