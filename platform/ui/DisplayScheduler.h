#pragma once

#include <cstdint>
#include <functional>

namespace morvelt {

// Coalesces layout and redraw requests. The first `setNeedsLayout`/`setNeedsDisplay` after an update
// schedules one update pass on the main run loop; further requests before it runs add nothing. The
// pass lays out every window (views marked with setNeedsLayout run layoutSubviews), then counts one
// change and calls the change handler, which the window host uses to redraw. Main thread only.
class DisplayScheduler {
public:
    static void scheduleUpdate();
    // Runs the update pass now if one is pending (the test driver, before it reads frames).
    static void flush();
    static bool isUpdatePending();
    // Update passes run so far.
    static uint64_t changeCount();
    static void setChangeHandler(std::function<void()> handler);

    // For what moves on its own (animations): marks every window as needing display and schedules an
    // update pass every frame, on the run loop's clock, until `time`, the last one at or after it, so
    // the window host draws each step. Later requests extend the frames; nothing is scheduled once the
    // last request's time has passed.
    static void requestFramesUntil(double time);
    static bool isRequestingFrames();
    static constexpr double frameInterval = 1.0 / 60;

private:
    static void runUpdate();
};

} // namespace morvelt
