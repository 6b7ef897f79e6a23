#include "platform/ui/Animation.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <vector>

namespace morvelt {

namespace {
struct Block {
    std::string name;
    double duration = Animation::defaultDuration;
    double delay = 0;
    Animation::DidStop didStop;
    Animation::Completion completion;
};
std::vector<Block> open;

void schedule(Block block)
{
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
    beginAnimations();
    open.back().duration = duration;
    open.back().delay = delay;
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
    }
    block.name = name;
    open.push_back(std::move(block));
}

void Animation::setAnimationDuration(double seconds)
{
    if (!open.empty()) open.back().duration = std::max(0.0, seconds);
}

void Animation::setAnimationDelay(double seconds)
{
    if (!open.empty()) open.back().delay = std::max(0.0, seconds);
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
    schedule(std::move(block));
}

bool Animation::isAnimating()
{
    return !open.empty();
}

double Animation::currentDuration()
{
    return open.empty() ? 0 : open.back().duration;
}

} // namespace morvelt
