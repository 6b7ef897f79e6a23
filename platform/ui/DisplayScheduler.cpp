#include "platform/ui/DisplayScheduler.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>

namespace morvelt {

namespace {
// A zero-delay timer rather than a posted block: resetting the run loop for a test invalidates it,
// so a pass dropped by the reset never leaves the scheduler waiting for it.
std::shared_ptr<Timer> pending;
uint64_t changes = 0;
std::function<void()> changeHandler;
bool updating = false;
std::shared_ptr<Timer> frames; // repeating while frames are requested
double framesUntil = 0;
} // namespace

bool DisplayScheduler::isUpdatePending()
{
    return pending && pending->isValid();
}

void DisplayScheduler::scheduleUpdate()
{
    auto& loop = RunLoop::main();
    assert(loop.isMainThread() && "views change on the main thread only");
    if (!loop.isMainThread()) return; // release builds: nothing to schedule from elsewhere
    if (isUpdatePending() || updating) return;
    pending = loop.scheduleTimer(0, [] { runUpdate(); });
}

void DisplayScheduler::flush()
{
    if (!isUpdatePending()) return;
    pending->invalidate();
    runUpdate();
}

void DisplayScheduler::runUpdate()
{
    pending.reset();
    updating = true;
    for (auto& window : Window::allWindows()) window->layoutIfNeeded();
    updating = false;
    ++changes;
    if (changeHandler) {
        auto handler = changeHandler;
        handler();
    }
}

uint64_t DisplayScheduler::changeCount()
{
    return changes;
}

void DisplayScheduler::setChangeHandler(std::function<void()> handler)
{
    changeHandler = std::move(handler);
}

bool DisplayScheduler::isRequestingFrames()
{
    return frames && frames->isValid();
}

void DisplayScheduler::requestFramesUntil(double time)
{
    auto& loop = RunLoop::main();
    if (!loop.isMainThread()) return;
    if (isRequestingFrames()) {
        framesUntil = std::max(framesUntil, time);
        return;
    }
    if (time <= loop.now()) return;
    framesUntil = time;
    frames = loop.scheduleTimer(
        frameInterval,
        [] {
            // Each window is marked as a whole: what moves is drawn by the renderer, not by a view
            // that would mark itself.
            for (auto& window : Window::allWindows()) window->setNeedsDisplay();
            scheduleUpdate();
            if (RunLoop::main().now() >= framesUntil) frames->invalidate();
        },
        true);
}

} // namespace morvelt
