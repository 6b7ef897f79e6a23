#pragma once

namespace morvelt {

// How an animated change speeds up and slows down; the platform's numbering.
enum class AnimationCurve {
    EaseInOut = 0, // slow at both ends; the default
    EaseIn = 1, // slow at the start
    EaseOut = 2, // slow at the end
    Linear = 3,
};

// The fraction of the way a change has gone when `t` (0 to 1) of its time has passed, for the curve:
// the platform's cubic timing functions (ease-in-out (0.42, 0, 0.58, 1), ease-in (0.42, 0, 1, 1),
// ease-out (0, 0, 0.58, 1)). 0 at t = 0, 1 at t = 1, rising in between; `t` outside is clamped.
double curveProgress(AnimationCurve curve, double t);

// When the changes of one animation block move on screen. An open block's timing is not committed
// yet; `commitAnimations` fixes it: the changes start moving `delay` after the commit, on the run
// loop's clock, and arrive `duration` later.
struct AnimationTiming {
    double begin = 0;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool committed = false;

    double end() const { return begin + duration; }
    // How far the changes have gone at `now`, eased: 0 before the commit and until `begin`, 1 from
    // the end on.
    double progressAt(double now) const;
    bool hasEndedAt(double now) const { return committed && now >= end(); }
};

} // namespace morvelt
