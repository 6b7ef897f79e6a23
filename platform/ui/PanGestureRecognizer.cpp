/*
 * Turns touch callbacks into the pan's states. The first finger down records its window location
 * as the start, and each move is measured from that start until it reaches the hysteresis. At that
 * point the recogniser begins or fails, once, and every later move reports Changed. A translation
 * is always the current window location minus the stored start, so setting a translation moves the
 * start instead of storing a vector.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

namespace morvelt {

Point PanGestureRecognizer::translationInView(const View*) const
{
    // For example, a start of (100, 50) and a touch now at (130, 46) give a translation of (30,
    // -4).
    Point p = windowLocation();
    return {p.x - start_.x, p.y - start_.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View*)
{
    Point p = windowLocation();
    // Moves the start so that translationInView at the current location returns `translation`;
    // passing (0, 0) makes later moves count from here.
    start_ = {p.x - translation.x, p.y - translation.y};
}

bool PanGestureRecognizer::canBeginWithMovement(Point) const
{
    return true;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Read before the base class records the new touches, so only the first finger down sets the
    // start and later fingers keep it.
    const bool first = numberOfTouches() == 0;
    GestureRecognizer::touchesBegan(touches, event);
    if (first && state() == GestureState::Possible) start_ = windowLocation();
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    switch (state()) {
    case GestureState::Possible: {
        Point delta = translationInView(nullptr);
        // A delta of (6, 8) has length 10 and is not below the hysteresis, so the pan may start;
        // (6, 7) has length about 9.2 and the recogniser stays Possible.
        if (std::hypot(delta.x, delta.y) < hysteresis) return;
        setState(canBeginWithMovement(delta) ? GestureState::Began : GestureState::Failed);
        return;
    }
    case GestureState::Began:
    case GestureState::Changed: setState(GestureState::Changed); return;
    default: return;
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesEnded(touches, event);
    // While another finger is still down, the pan goes on.
    if (numberOfTouches() > 0) return;
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Cancelled);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

} // namespace morvelt
