/*
 * Counts taps through the touch callbacks, and the state stays Possible between taps. touchesBegan
 * counts the fingers down and fails when there are more than required. touchesMoved and
 * touchesEnded fail once the touch is more than allowableMovement from the first touch-down. The
 * lift of the last finger counts one tap. When enough taps are counted the state becomes Ended.
 * Otherwise a timer waits maximumTapInterval for the next touch-down, which cancels it, and fails
 * and resets the recognizer if no touch-down comes.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

namespace morvelt {

void TapGestureRecognizer::fail()
{
    // Stops a pending timer so that it cannot fire after the failure.
    if (waitForNextTap_) waitForNextTap_->invalidate();
    setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    // Once the recognizer has failed or ended, later touches are ignored.
    if (state() != GestureState::Possible) return;
    if (waitForNextTap_) waitForNextTap_->invalidate();
    // Set only at the first finger of the first tap, so every tap of a multi-tap is measured
    // against that same point.
    if (taps_ == 0 && touchesDown_ == 0) firstDown_ = windowLocation();
    touchesDown_ += touches.size();
    // With one touch required, a second finger makes touchesDown_ 2 and fails the gesture.
    if (touchesDown_ > size_t(touchesRequired_)) fail();
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    if (state() != GestureState::Possible) return;
    Point p = windowLocation();
    if (std::hypot(p.x - firstDown_.x, p.y - firstDown_.y) > allowableMovement) fail();
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesEnded(touches, event);
    if (state() != GestureState::Possible) return;
    Point p = windowLocation();
    if (std::hypot(p.x - firstDown_.x, p.y - firstDown_.y) > allowableMovement) return fail();
    if (numberOfTouches() > 0) return; // wait for the other fingers to lift
    // Cleared so that the next tap counts its fingers from zero.
    touchesDown_ = 0;
    if (++taps_ >= tapsRequired_) {
        setState(GestureState::Ended);
        return;
    }
    // Weak, so the pending timer does not keep the recognizer alive.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    waitForNextTap_ = RunLoop::main().scheduleTimer(maximumTapInterval, [weak] {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!self || self->state() != GestureState::Possible) return;
        self->setState(GestureState::Failed);
        self->reset();
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
    if (state() == GestureState::Possible) fail();
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    taps_ = 0;
    touchesDown_ = 0;
    if (waitForNextTap_) waitForNextTap_->invalidate();
    waitForNextTap_.reset();
}

} // namespace morvelt
