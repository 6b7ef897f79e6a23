/*
 * Runs the main thread's work: a mutex-guarded FIFO of blocks that any thread may post, and a list
 * of timers used only on the main thread. runOnce and runUntil alternate runPostedBlocks with
 * fireDueTimers, then sleep on the condition variable that post() and stop() signal. fireDueTimers
 * picks the earliest valid timer by fire time and then by sequence number, so equal times fire in
 * scheduling order. The clock reads steady_clock seconds, or virtualNow_, which moves only as
 * advance() fires timers and sets the target.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <limits>

namespace morvelt {

namespace {
double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// Stands for "no timer", so subtracting now() from it still gives infinity.
constexpr double kNever = std::numeric_limits<double>::infinity();
} // namespace

RunLoop& RunLoop::main()
{
    // Made on the first call; the constructor records that caller's thread as the main thread.
    static RunLoop loop;
    return loop;
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

void RunLoop::resetForTesting()
{
    // What is dropped may hold the last reference to objects whose destructors post or schedule again:
    // it is destroyed outside the lock and the lists, until nothing is left.
    for (;;) {
        // Each pass destroys what the previous pass's destructors added, and the loop ends on a
        // pass that finds both lists empty.
        std::deque<std::function<void()>> posted;
        std::vector<std::shared_ptr<Timer>> timers;
        {
            std::lock_guard lock(mutex_);
            posted.swap(posted_);
            timers.swap(timers_);
        }
        if (posted.empty() && timers.empty()) break;
        // Timers are invalidated too, so any other holder of their shared_ptr sees them as
        // stopped.
        for (auto& t : timers) t->invalidate();
    }
    std::lock_guard lock(mutex_);
    virtual_ = true;
    virtualNow_ = 0;
    stopped_ = false;
    mainThread_ = std::this_thread::get_id();
}

void RunLoop::resetToRealClock()
{
    resetForTesting();
    std::lock_guard lock(mutex_);
    virtual_ = false;
}

double RunLoop::now() const
{
    return virtual_ ? virtualNow_ : monotonicSeconds();
}

void RunLoop::post(std::function<void()> block)
{
    {
        std::lock_guard lock(mutex_);
        const bool wasEmpty = posted_.empty();
        posted_.push_back(std::move(block));
        // Only the first of a burst of posts wakes the host; later ones find the queue non-empty.
        if (wasEmpty && wakeHook_ && !isMainThread()) wakeHook_();
    }
    // Also wakes a runOnce or runUntil waiting on wake_ inside the loop itself.
    wake_.notify_one();
}

void RunLoop::setWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

double RunLoop::secondsUntilNextWork() const
{
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) return 0;
    }
    // Clamped at 0, so an overdue timer answers 0, not a negative wait.
    return std::max(0.0, nextTimerTime() - now());
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double delay, std::function<void()> callback, bool repeats)
{
    assert(isMainThread());
    auto timer = std::make_shared<Timer>();
    timer->callback_ = std::move(callback);
    delay = std::max(0.0, delay);
    // A delay of 2 at time 10 fires at 12. If the timer repeats, its interval is also 2, so it
    // fires again at 14.
    timer->fireTime_ = now() + delay;
    // A repeating timer with no interval would spin; a millisecond is the shortest period.
    timer->interval_ = repeats ? std::max(delay, 0.001) : 0;
    // The sequence breaks ties between equal fire times in scheduling order.
    timer->sequence_ = nextSequence_++;
    timers_.push_back(timer);
    return timer;
}

bool RunLoop::runPostedBlocks()
{
    // Only the blocks present now run; blocks they post run on the next call, so a block that
    // re-posts itself cannot starve timers.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    for (auto& block : batch) block();
    return !batch.empty();
}

void RunLoop::dropInvalidTimers()
{
    // A dropped timer's callback may hold the last reference to an object whose destructor schedules a
    // timer: the list is settled first, and the dropped timers go afterwards.
    auto invalid = std::partition(timers_.begin(), timers_.end(), [](auto& t) { return t->valid_; });
    std::vector<std::shared_ptr<Timer>> dropped(std::make_move_iterator(invalid),
                                                std::make_move_iterator(timers_.end()));
    timers_.erase(invalid, timers_.end());
}

std::shared_ptr<Timer> RunLoop::nextTimer() const
{
    std::shared_ptr<Timer> best;
    for (auto& t : timers_) {
        if (!t->valid_) continue;
        if (!best || t->fireTime_ < best->fireTime_ ||
            (t->fireTime_ == best->fireTime_ && t->sequence_ < best->sequence_))
            best = t;
    }
    return best;
}

double RunLoop::nextTimerTime() const
{
    auto t = nextTimer();
    return t ? t->fireTime_ : kNever;
}

bool RunLoop::fireDueTimers(double upTo, bool onlyOne)
{
    bool fired = false;
    for (;;) {
        dropInvalidTimers();
        auto timer = nextTimer();
        if (!timer || timer->fireTime_ > upTo) break;
        // Virtual time jumps to the timer's fire time before its callback, so now() inside the
        // callback reads that time. The max keeps an overdue timer from moving time back.
        if (virtual_) virtualNow_ = std::max(virtualNow_, timer->fireTime_);
        if (timer->repeats()) {
            // A repeating timer is advanced from its last fire time, not from now, before its
            // callback runs: 12 with interval 2 becomes 14. The new sequence sorts it after timers
            // already due at that time.
            timer->fireTime_ += timer->interval_;
            timer->sequence_ = nextSequence_++;
        } else {
            timer->valid_ = false;
        }
        auto callback = timer->callback_; // the callback may invalidate or replace the timer
        callback();
        fired = true;
        // Blocks posted by the callback run before the next timer, so they keep their place in
        // time under advance().
        runPostedBlocks();
        if (onlyOne) break;
    }
    return fired;
}

void RunLoop::drain()
{
    while (runPostedBlocks()) {}
}

bool RunLoop::runOnce(double maxWait)
{
    bool ran = runPostedBlocks();
    ran = fireDueTimers(now(), false) || ran;
    // Once something has run, or no wait is allowed, the call returns without sleeping.
    if (ran || maxWait <= 0) return ran;

    double wait = maxWait;
    // Under the real clock the sleep ends at the next timer's fire time. Under the virtual clock,
    // no timer comes due while waiting.
    if (!virtual_) wait = std::min(wait, std::max(0.0, nextTimerTime() - now()));
    {
        std::unique_lock lock(mutex_);
        // The queue is checked under the lock that post() takes, so a post landing after the run
        // above is not missed. stopped_ skips the wait.
        if (posted_.empty() && !stopped_) wake_.wait_for(lock, std::chrono::duration<double>(wait));
    }
    ran = runPostedBlocks();
    ran = fireDueTimers(now(), false) || ran;
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeout)
{
    const double realDeadline = monotonicSeconds() + timeout;
    for (;;) {
        drain();
        if (condition()) return true;
        // Fires one timer at a time so the condition is checked after each. Under the virtual
        // clock, timers are left to advance().
        if (!virtual_ && fireDueTimers(now(), true)) {
            if (condition()) return true;
            continue;
        }
        double remaining = realDeadline - monotonicSeconds();
        // At the deadline the condition gets one last check.
        if (remaining <= 0) return condition();
        double wait = remaining;
        if (!virtual_) wait = std::min(wait, std::max(0.0, nextTimerTime() - now()));
        std::unique_lock lock(mutex_);
        // The sleep is capped at 50 ms, so the deadline and timers are rechecked even when nothing
        // is posted.
        if (posted_.empty()) wake_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 0.05)));
    }
}

void RunLoop::runFor(double seconds)
{
    if (virtual_) {
        advance(seconds);
        return;
    }
    const double end = now() + seconds;
    while (now() < end) runOnce(end - now());
}

void RunLoop::advance(double seconds)
{
    assert(virtual_);
    // A negative step counts as 0, so virtual time never goes back.
    const double target = virtualNow_ + std::max(0.0, seconds);
    drain();
    fireDueTimers(target, false);
    // Time is set to the target even if the last timer fired earlier; fireDueTimers has already
    // stepped through each timer's fire time.
    virtualNow_ = target;
    // fireDueTimers runs only one batch after each callback, so blocks posted by those blocks run
    // here.
    drain();
}

void RunLoop::run()
{
    {
        std::lock_guard lock(mutex_);
        // Clearing stopped_ first lets run() start again after an earlier stop().
        stopped_ = false;
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) break;
        }
        // runOnce waits at most one second before stopped_ is checked again.
        runOnce(1.0);
    }
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // A runOnce waiting inside run() wakes and returns, and the loop then sees stopped_.
    wake_.notify_all();
}

} // namespace morvelt
