#include "browser/ArchiveJobQueue.h"

#include "core/Morvelt.h"
#include "platform/foundation/Dispatch.h"

namespace morvelt {

std::shared_ptr<ArchiveJobQueue> ArchiveJobQueue::create(std::shared_ptr<Morvelt> engine)
{
    return std::shared_ptr<ArchiveJobQueue>(new ArchiveJobQueue(std::move(engine)));
}

void ArchiveJobQueue::run(Work work, Done done)
{
    jobs_.push_back({std::move(work), std::move(done)});
    if (jobs_.size() == 1) startFront();
}

void ArchiveJobQueue::startFront()
{
    auto self = shared_from_this();
    // The work is moved into the block, so what it captured (a password, say) ends with the run.
    globalQueue(QueuePriority::High).async([self, work = std::move(jobs_.front().work)] {
        const bool ok = work(*self->engine_);
        mainQueue().async([self, ok] {
            Done done = std::move(self->jobs_.front().done);
            self->jobs_.pop_front();
            if (!self->jobs_.empty()) self->startFront();
            done(ok);
        });
    });
}

} // namespace morvelt
