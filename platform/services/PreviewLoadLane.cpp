/*
 * Runs loads one at a time under one mutex. start sets the running job's flag and the waiting
 * job's flag, then either runs the new job at once or parks it as the only waiting job. Each job's
 * end calls finished, which takes the waiting job, if any, and runs it.
 */
#include "platform/services/PreviewLoadLane.h"

#include "platform/foundation/Dispatch.h"

namespace morvelt {

std::shared_ptr<PreviewLoadLane> PreviewLoadLane::create()
{
    return std::shared_ptr<PreviewLoadLane>(new PreviewLoadLane());
}

std::shared_ptr<PreviewLoadLane::Cancelled> PreviewLoadLane::start(Work work)
{
    Job job{std::make_shared<Cancelled>(false), std::move(work)};
    auto flag = job.cancelled;
    {
        std::lock_guard lock(mutex_);
        if (runningFlag_) *runningFlag_ = true;
        if (waiting_) *waiting_->cancelled = true;
        if (running_) {
            waiting_ = std::make_unique<Job>(std::move(job));
            return flag;
        }
        running_ = true;
        runningFlag_ = job.cancelled;
    }
    run(std::move(job));
    return flag;
}

void PreviewLoadLane::run(Job job)
{
    globalQueue(QueuePriority::High).async([self = shared_from_this(), job = std::move(job)] {
        // A job cancelled before its turn is not run, but finished still follows, so the next job
        // starts.
        if (!*job.cancelled) job.work(*job.cancelled);
        self->finished();
    });
}

void PreviewLoadLane::finished()
{
    std::unique_ptr<Job> next;
    {
        std::lock_guard lock(mutex_);
        next = std::move(waiting_);
        running_ = next != nullptr;
        runningFlag_ = next ? next->cancelled : nullptr;
    }
    if (next) run(std::move(*next));
}

} // namespace morvelt
