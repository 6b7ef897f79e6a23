#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvelt {

class RunLoop;

// A scheduled callback on the main run loop. Held by the run loop while valid; `invalidate()` stops it
// (safe from inside its own callback). Main thread only.
class Timer {
public:
    void invalidate() { valid_ = false; }
    bool isValid() const { return valid_; }
    bool repeats() const { return interval_ > 0; }
    double fireTime() const { return fireTime_; }

private:
    friend class RunLoop;
    std::function<void()> callback_;
    double fireTime_ = 0;
    double interval_ = 0; // > 0 for a repeating timer
    uint64_t sequence_ = 0;
    bool valid_ = true;
};

// The main thread's run loop: posted blocks (FIFO, postable from any thread) and timers.
//
// Time is either the real monotonic clock or, for tests, a virtual clock that moves only through
// `advance()`. Under the virtual clock, `advance(N)` fires everything due within N seconds in time
// order (ties in scheduling order), including timers that those callbacks schedule, and runs the
// blocks they post.
class RunLoop {
public:
    static RunLoop& main();

    // Switches to the virtual clock at time 0 and drops every pending block and timer (test set-up).
    void resetForTesting();
    // Switches back to the real clock and drops everything pending.
    void resetToRealClock();
    bool usesVirtualClock() const { return virtual_; }

    // Seconds on this loop's clock (virtual or monotonic).
    double now() const;

    // Runs `block` on the main thread after what is already posted. Thread-safe.
    void post(std::function<void()> block);

    // A host that waits for its own events instead of inside runOnce (a window system's event wait) sets a
    // hook that wakes that wait. The loop calls it when another thread posts a block to an empty queue;
    // blocks posted by the main thread are seen by the host before it waits again. The hook runs on the
    // posting thread under the loop's lock, so it must not call back into the loop. Main thread; after
    // setWakeHook(nullptr) returns, no call of the previous hook is in progress.
    void setWakeHook(std::function<void()> hook);
    // Seconds on the loop's clock until there is work: 0 while blocks are posted or a timer is overdue,
    // infinity with no timer scheduled. Main thread only.
    double secondsUntilNextWork() const;

    // Timers: main thread only. A repeating timer fires every `interval` seconds until invalidated.
    std::shared_ptr<Timer> scheduleTimer(double delay, std::function<void()> callback, bool repeats = false);
    void performAfterDelay(double delay, std::function<void()> callback) { scheduleTimer(delay, std::move(callback)); }

    // Runs posted blocks and due timers, waiting for new work at most `maxWait` seconds of real time
    // (0: do not wait). Answers whether anything ran. The window host calls this from its event loop.
    bool runOnce(double maxWait);

    // Runs until `condition` holds (checked after every block and timer) or `timeout` seconds pass.
    // Under the virtual clock the timeout is real time spent waiting for other threads' posts, and
    // timers fire only through advance(). Answers whether the condition held.
    bool runUntil(const std::function<bool()>& condition, double timeout);

    // Runs for `seconds` on the loop's clock (under the virtual clock the same as advance()).
    void runFor(double seconds);

    // Virtual clock only: moves time forward, firing what is due in order.
    void advance(double seconds);

    // Runs every posted block, including blocks those blocks post, without moving the clock.
    void drain();

    // Run until stop() (the application's main loop when there is no window host).
    void run();
    void stop();

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // The thread that runs this loop (the one that first asked for it, or the caller of this).
    void adoptCurrentThread() { mainThread_ = std::this_thread::get_id(); }

private:
    RunLoop();
    bool runPostedBlocks();
    bool fireDueTimers(double upTo, bool onlyOne);
    void dropInvalidTimers();
    std::shared_ptr<Timer> nextTimer() const;
    double nextTimerTime() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::shared_ptr<Timer>> timers_;
    uint64_t nextSequence_ = 0;
    bool virtual_ = false;
    double virtualNow_ = 0;
    bool stopped_ = false;
    std::thread::id mainThread_;
    std::function<void()> wakeHook_; // guarded by mutex_
};

} // namespace morvelt
