/*
 * Keeps a stack of open animation blocks. beginAnimations pushes a block that inherits the outer
 * block's duration, delay and curve; the setters edit the top block; commitAnimations pops it and
 * fixes its timing. Views changed meanwhile share the top block's timing object through
 * timingForChange. That object is filled in only at the commit, so settings made after a change
 * still reach it. The commit stamps the begin time on the run loop's clock, keeps frames coming
 * until the end when a view moved, and schedules the callbacks for delay plus duration.
 */
#include "platform/ui/Animation.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DisplayScheduler.h"

#include <vector>

namespace morvelt {

namespace {
struct Block {
    std::string name;
    double duration = Animation::defaultDuration;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    Animation::DidStop didStop;
    Animation::Completion completion;
    // Shared with the views changed in the block; filled in at the commit.
    std::shared_ptr<AnimationTiming> timing = std::make_shared<AnimationTiming>();
    // Set only by timingForChange; a block no view asked about requests no extra frames at its
    // commit.
    bool movesViews = false;
};
// Innermost block last; nested beginAnimations and every animate call push onto it.
std::vector<Block> open;

void commit(Block block)
{
    AnimationTiming& timing = *block.timing;
    // A commit at clock 10.0 with delay 0.1 and duration 0.25 gives begin 10.1 and end 10.35.
    timing.begin = RunLoop::main().now() + block.delay;
    timing.duration = block.duration;
    timing.curve = block.curve;
    timing.committed = true;
    if (block.movesViews && block.duration > 0) DisplayScheduler::requestFramesUntil(timing.end());

    // Without callbacks nothing is scheduled; otherwise one task runs the completion first, then
    // did-stop, both with finished true.
    if (!block.didStop && !block.completion) return;
    RunLoop::main().performAfterDelay(block.delay + block.duration, [b = std::move(block)] {
        if (b.completion) b.completion(true);
        if (b.didStop) b.didStop(b.name, true);
    });
}
} // namespace

void Animation::animate(double duration, const std::function<void()>& changes, Completion completion)
{
    animate(duration, 0, changes, std::move(completion));
}

void Animation::animate(double duration, double delay, const std::function<void()>& changes, Completion completion)
{
    animate(duration, delay, AnimationCurve::EaseInOut, changes, std::move(completion));
}

void Animation::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
                        Completion completion)
{
    beginAnimations();
    setAnimationDuration(duration);
    setAnimationDelay(delay);
    setAnimationCurve(curve);
    // Lands on the block begun just above, since this overload always opens one.
    open.back().completion = std::move(completion);
    if (changes) changes();
    commitAnimations();
}

void Animation::beginAnimations(const std::string& name)
{
    Block block;
    if (!open.empty()) {
        block.duration = open.back().duration;
        block.delay = open.back().delay;
        block.curve = open.back().curve;
    }
    block.name = name;
    open.push_back(std::move(block));
}

void Animation::setAnimationDuration(double seconds)
{
    // Negative values become 0, so a block never ends before it begins.
    if (!open.empty()) open.back().duration = std::max(0.0, seconds);
}

void Animation::setAnimationDelay(double seconds)
{
    if (!open.empty()) open.back().delay = std::max(0.0, seconds);
}

void Animation::setAnimationCurve(AnimationCurve curve)
{
    if (!open.empty()) open.back().curve = curve;
}

void Animation::setAnimationDidStop(DidStop didStop)
{
    if (!open.empty()) open.back().didStop = std::move(didStop);
}

void Animation::commitAnimations()
{
    if (open.empty()) {
        Log::line("Animation", "commitAnimations without beginAnimations");
        return;
    }
    Block block = std::move(open.back());
    open.pop_back();
    commit(std::move(block));
}

bool Animation::isAnimating()
{
    return !open.empty();
}

double Animation::currentDuration()
{
    return open.empty() ? 0 : open.back().duration;
}

std::shared_ptr<const AnimationTiming> Animation::timingForChange()
{
    if (open.empty()) return nullptr;
    // Marks the block so its commit keeps the window redrawing until the end.
    open.back().movesViews = true;
    return open.back().timing;
}

} // namespace morvelt
