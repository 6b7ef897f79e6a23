/*
 * Keeps one process-wide status source and the list of started monitors, and turns the source's
 * change hints into notifications. A source's statusMayHaveChanged posts refreshStartedMonitors to
 * the main run loop, which reads the status once and posts ChangedNotification for each started
 * monitor whose last seen status differs. The source is guarded by a mutex because status may be
 * read from any thread.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/RouteReachabilitySource.h"

#include <mutex>
#include <vector>

namespace morvelt {

namespace {

std::mutex sourceMutex;

std::shared_ptr<ReachabilitySource>& sourceSlot()
{
    static std::shared_ptr<ReachabilitySource> source;
    return source;
}

std::shared_ptr<ReachabilitySource> currentSource()
{
    std::lock_guard lock(sourceMutex);
    auto& source = sourceSlot();
    // Made on first use; setSourceForTesting(nullptr) empties the slot so the next call makes a
    // fresh route source.
    if (!source) source = std::make_shared<RouteReachabilitySource>();
    return source;
}

// Started monitors (main thread only).
std::vector<std::weak_ptr<Reachability>>& startedMonitors()
{
    static std::vector<std::weak_ptr<Reachability>> monitors;
    return monitors;
}

} // namespace

void ReachabilitySource::statusMayHaveChanged()
{
    RunLoop::main().post([] { Reachability::refreshStartedMonitors(); });
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return std::shared_ptr<Reachability>(new Reachability);
}

bool Reachability::startNotifier()
{
    if (started_) return true;
    started_ = true;
    // The status at start is the baseline: only later differences are posted.
    lastStatus_ = currentSource()->status();
    startedMonitors().push_back(weak_from_this());
    return true;
}

void Reachability::stopNotifier()
{
    started_ = false;
    std::erase_if(startedMonitors(), [this](auto& weak) {
        auto monitor = weak.lock();
        return !monitor || monitor.get() == this;
    });
}

int Reachability::currentReachabilityStatus() const
{
    return currentSource()->status();
}

void Reachability::setSourceForTesting(std::shared_ptr<ReachabilitySource> source)
{
    {
        std::lock_guard lock(sourceMutex);
        sourceSlot() = std::move(source);
    }
    refreshStartedMonitors();
}

void Reachability::refreshStartedMonitors()
{
    // Monitors whose objects are gone are dropped before the status is read.
    std::erase_if(startedMonitors(), [](auto& weak) { return weak.expired(); });
    int status = currentSource()->status();
    auto monitors = startedMonitors(); // an observer may start or stop monitors
    for (auto& weak : monitors) {
        auto monitor = weak.lock();
        if (!monitor || !monitor->started_ || monitor->lastStatus_ == status) continue;
        monitor->lastStatus_ = status;
        NotificationCenter::defaultCenter().post(ChangedNotification, monitor.get());
    }
}

} // namespace morvelt
