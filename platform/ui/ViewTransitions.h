#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/AnimationTiming.h"

#include <memory>
#include <optional>

namespace morvelt {

// One animated property of a view: from where it was drawn to its model value, with the timing of the
// block that changed it (shared by every change of that block).
template<typename T>
struct Transition {
    T from;
    T to;
    std::shared_ptr<const AnimationTiming> timing;

    // What is drawn at `now`: `from` before the block begins moving, `to` from its end on.
    T valueAt(double now) const;
};

// A view's animated properties. A property's transition is replaced by its next animated change and
// dropped by a change outside an animation.
struct ViewTransitions {
    std::optional<Transition<Rect>> frame;
    std::optional<Transition<Point>> boundsOrigin;
    std::optional<Transition<double>> alpha;
};

inline double interpolate(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

inline Point interpolate(Point from, Point to, double progress)
{
    return {interpolate(from.x, to.x, progress), interpolate(from.y, to.y, progress)};
}

inline Rect interpolate(const Rect& from, const Rect& to, double progress)
{
    return {interpolate(from.origin, to.origin, progress),
            Size{interpolate(from.width(), to.width(), progress), interpolate(from.height(), to.height(), progress)}};
}

template<typename T>
T Transition<T>::valueAt(double now) const
{
    if (timing->hasEndedAt(now)) return to;
    return interpolate(from, to, timing->progressAt(now));
}

} // namespace morvelt
