/*
 * Implements the spinning wheel. Every change that can start or stop the turning (starting or
 * stopping the animation, a hidden change, or moving to a window) ends in updateTimer. That method
 * is the only place that creates or drops the repeating timer. Each tick advances the leading
 * spoke and asks for a redraw.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/foundation/RunLoop.h"

namespace morvelt {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) :
    View(Rect{{0, 0}, sizeForStyle(style)}),
    style_(style)
{
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    // Stops the run loop from firing a timer whose view is going away.
    if (timer_) timer_->invalidate();
}

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::didInit()
{
    View::didInit();
    setUserInteractionEnabled(false);
    // Starts hidden when hidesWhenStopped is on, since a new wheel is not yet animating.
    setHidden(hidesWhenStopped_);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    style_ = style;
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    animating_ = true;
    setHidden(false);
    setNeedsDisplay();
    updateTimer();
}

void ActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
    updateTimer();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    // While animating, the wheel stays visible; the new setting takes effect at the next stop.
    if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::didMoveToWindow()
{
    View::didMoveToWindow();
    updateTimer();
}

void ActivityIndicatorView::hiddenDidChange()
{
    View::hiddenDidChange();
    updateTimer();
}

void ActivityIndicatorView::updateTimer()
{
    const bool turning = animating_ && !isHidden() && window();
    // Returns when the timer already matches the wanted state, so repeated calls never schedule a
    // second timer.
    if (turning == (timer_ != nullptr)) return;
    if (!turning) {
        timer_->invalidate();
        timer_.reset();
        return;
    }
    // The run loop holds the timer; the view is held weakly so a forgotten wheel is not kept alive.
    std::weak_ptr<ActivityIndicatorView> weak = sharedAs<ActivityIndicatorView>();
    timer_ = RunLoop::main().scheduleTimer(
        stepInterval,
        [weak] {
            if (auto self = weak.lock()) self->step();
        },
        true);
}

void ActivityIndicatorView::step()
{
    // Wraps after the last spoke: phase 11 becomes 0.
    phase_ = (phase_ + 1) % spokeCount;
    setNeedsDisplay();
}

} // namespace morvelt
