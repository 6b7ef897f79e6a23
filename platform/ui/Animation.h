#pragma once

#include "platform/ui/AnimationTiming.h"

#include <functional>
#include <memory>
#include <string>

namespace morvelt {

// View animations. The model values (frames, alpha, ...) change at once when the changes run; what is
// drawn moves: a view changed inside a block records where it was drawn and where it goes with the
// block's timing, and the renderer draws the value between the two for the run loop's clock (see
// View::presentationFrame), requesting a redraw every frame until the block's end. The completion, or
// the did-stop callback, runs when the clock reaches the end (delay + duration), exactly once, with
// finished = true. A later animation of the same property starts from where it is drawn and does not
// cancel the earlier one's completion. A duration of 0 still completes on a later turn of the run
// loop, never inside the call. Main thread only.
//
// Two forms, as screens use them:
//   Animation::animate(0.25, [&] { view->setFrame(r); }, [weak](bool) { ... });
//   Animation::beginAnimations("anim"); Animation::setAnimationDuration(1.0);
//   Animation::setAnimationDidStop([weak](const std::string& name, bool finished) { ... });
//   view->setAlpha(1); Animation::commitAnimations();
class Animation {
public:
    using Completion = std::function<void(bool finished)>;
    using DidStop = std::function<void(const std::string& name, bool finished)>;

    static void animate(double duration, const std::function<void()>& changes, Completion completion = {});
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        Completion completion = {});
    static void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
                        Completion completion = {});

    // A named animation block; blocks nest, an inner block starts with the outer one's timing. The
    // timing set before the commit applies to every change of the block, also to changes made before.
    static void beginAnimations(const std::string& name = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationDidStop(DidStop didStop);
    static void commitAnimations();

    // Whether changes made now belong to an animation, and its duration (0 outside one). Views whose
    // own state changes animate (a table's deselection, say) read this.
    static bool isAnimating();
    static double currentDuration();
    // For a view whose visible state changes now: the timing of the innermost open block, which then
    // keeps the window redrawing until it ends; none outside a block.
    static std::shared_ptr<const AnimationTiming> timingForChange();

    static constexpr double defaultDuration = 0.2;
};

} // namespace morvelt
