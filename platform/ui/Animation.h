#pragma once

#include <functional>
#include <string>

namespace morvelt {

// View animations. The model values (frames, alpha, ...) change at once when the changes run; what an
// animation adds is timing: its completion, or its did-stop callback, runs when the run loop's clock
// reaches the animation's end (delay + duration), exactly once, with finished = true. A later animation
// of the same property does not cancel an earlier one's completion. A duration of 0 still completes on
// a later turn of the run loop, never inside the call. Main thread only.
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

    // A named animation block; blocks nest, an inner block starts with the outer one's timing.
    static void beginAnimations(const std::string& name = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationDidStop(DidStop didStop);
    static void commitAnimations();

    // Whether changes made now belong to an animation, and its duration (0 outside one). Views whose
    // own state changes animate (a table's deselection, say) read this.
    static bool isAnimating();
    static double currentDuration();

    static constexpr double defaultDuration = 0.2;
};

} // namespace morvelt
