/*
 * Tests the main RunLoop under a test clock. resetForTesting in SetUp and TearDown clears timers
 * and queued blocks and starts the clock at zero, so no state carries over between tests. advance
 * moves that clock forward and fires due timers in order. Posted blocks run first-in first-out on
 * drain, and the wake hook signals when another thread posts to an empty queue. One test switches
 * to the real clock and resets back afterwards. Another checks availableCores against the calling
 * thread's CPU affinity.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace morvelt;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().resetForTesting(); }
    void TearDown() override { RunLoop::main().resetForTesting(); }
    // A reference to the one process-wide loop, which every test shares; this is why the fixture
    // resets it on both sides.
    RunLoop& loop = RunLoop::main();
    std::string trace;
};

TEST_F(RunLoopTest, TimersFireInTimeOrderWithTiesInSchedulingOrder)
{
    // Ties at 1.0 fire in the order scheduled (a then b). The 3.5 timer is still pending after 2.5
    // seconds, so trace ends as abc without late.
    loop.performAfterDelay(2.0, [&] { trace += "c"; });
    loop.performAfterDelay(1.0, [&] { trace += "a"; });
    loop.performAfterDelay(1.0, [&] { trace += "b"; });
    loop.performAfterDelay(3.5, [&] { trace += "late"; });
    // Fires both 1.0 timers and leaves now() exactly at the target, 1.5, not at the last timer's
    // time.
    loop.advance(1.5);
    EXPECT_EQ("ab", trace);
    EXPECT_DOUBLE_EQ(1.5, loop.now());
    loop.advance(1.0);
    EXPECT_EQ("abc", trace);
}

TEST_F(RunLoopTest, CallbackSchedulingAnotherWithinTheWindowIsHonouredInOrder)
{
    // The inner timer is scheduled at time 1 for time 2, inside the 3-second window. advance still
    // fires it, after x at 1.5. During each callback now() reads that timer's own due time, giving
    // 1@1 x 2@2.
    loop.performAfterDelay(1.0, [&] {
        trace += "1@" + std::to_string(int(loop.now())) + " ";
        loop.performAfterDelay(1.0, [&] { trace += "2@" + std::to_string(int(loop.now())) + " "; });
    });
    loop.performAfterDelay(1.5, [&] { trace += "x "; });
    loop.advance(3.0);
    EXPECT_EQ("1@1 x 2@2 ", trace);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEachPeriodUntilInvalidatedFromItsOwnCallback)
{
    int count = 0;
    std::shared_ptr<Timer> timer;
    // timer is assigned before anything fires, so the callback can reach it through the reference
    // capture. Invalidating from inside its own callback stops every later period.
    timer = loop.scheduleTimer(
        0.5,
        [&] {
            if (++count == 3) timer->invalidate();
        },
        true);
    // 0.99 seconds covers the first firing at 0.5 but not the next at 1.0, so count is 1. The long
    // advance then stops at 3 because of the invalidation.
    loop.advance(0.99);
    EXPECT_EQ(1, count);
    loop.advance(10);
    EXPECT_EQ(3, count);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, InvalidatedTimerNeverFires)
{
    bool fired = false;
    auto t = loop.scheduleTimer(1, [&] { fired = true; });
    t->invalidate();
    loop.advance(5);
    EXPECT_FALSE(fired);
}

// An object whose destructor schedules a timer, as a view released with a screen marks its layout.
struct SchedulesWhenDestroyed {
    RunLoop& loop;
    std::string& trace;
    ~SchedulesWhenDestroyed()
    {
        // Captures trace under its own name, since the object is gone when these timers fire. With
        // 64 timers, any lost one shows as a shorter string.
        for (int i = 0; i < 64; ++i) loop.performAfterDelay(1, [&trace = trace] { trace += "."; });
    }
};

// A timer dropped by the loop (fired, invalidated, or cleared by a reset) may hold the last reference to
// such an object: the timers it schedules while the loop drops the others are kept and fire.
TEST_F(RunLoopTest, TimersScheduledWhileOthersAreDroppedAreKept)
{
    for (bool invalidate : {false, true}) {
        SCOPED_TRACE(invalidate ? "invalidated" : "fired");
        trace.clear();
        auto holder = std::make_shared<SchedulesWhenDestroyed>(loop, trace);
        // Eight other timers fall due in the same advance, so the loop is dropping a batch at the
        // moment the holder's destructor adds timers.
        for (int i = 0; i < 8; ++i) loop.performAfterDelay(0.5, [] {});
        auto timer = loop.scheduleTimer(1, [holder] {});
        holder.reset();
        if (invalidate) timer->invalidate();
        // After this, the loop's timer holds the only reference to the lambda, and so to the
        // holder.
        timer.reset();
        loop.advance(1.1); // drops the timer, and with it the holder
        // Fires the 64 timers the destructor scheduled, one second after the first advance dropped
        // the holder.
        loop.advance(1.1);
        EXPECT_EQ(std::string(64, '.'), trace);
    }
    auto holder = std::make_shared<SchedulesWhenDestroyed>(loop, trace);
    loop.performAfterDelay(1, [holder] {});
    holder.reset();
    // The reset drops the last holder, whose destructor schedules 64 timers mid-reset; the check
    // below shows none of them survive.
    loop.resetForTesting();
    EXPECT_EQ(std::numeric_limits<double>::infinity(), loop.secondsUntilNextWork()) << "a reset leaves no timer";
}

TEST_F(RunLoopTest, PostedBlocksRunFifoIncludingWhatTheyPost)
{
    // A block posted during a drain runs in that same drain, after the blocks already queued.
    loop.post([&] {
        trace += "a";
        loop.post([&] { trace += "c"; });
    });
    loop.post([&] { trace += "b"; });
    loop.drain();
    EXPECT_EQ("abc", trace);
}

TEST_F(RunLoopTest, BackgroundBlockHopsBackToMainQueue)
{
    std::atomic<bool> ranOnWorker{false};
    bool ranOnMain = false;
    // The worker records that it is off the main thread, then hops back with mainQueue().async.
    // runUntil runs the main loop until that hop has run, for at most 10 seconds.
    globalQueue(QueuePriority::High).async([&] {
        ranOnWorker = !RunLoop::main().isMainThread();
        mainQueue().async([&] { ranOnMain = RunLoop::main().isMainThread(); });
    });
    ASSERT_TRUE(loop.runUntil([&] { return ranOnMain; }, 10));
    EXPECT_TRUE(ranOnWorker);
}

TEST_F(RunLoopTest, WakeHookRunsWhenAnotherThreadPostsToAnEmptyQueue)
{
    std::atomic<int> wakes{0};
    loop.setWakeHook([&] { ++wakes; });
    loop.post([] {});
    EXPECT_EQ(0, wakes) << "the main thread's own posts are seen before the host waits";
    loop.drain();

    // Each post comes from a fresh thread that is joined, so the wake count is final when checked.
    auto postFromWorker = [&] { std::thread([&] { loop.post([&] { trace += "w"; }); }).join(); };
    postFromWorker();
    EXPECT_EQ(1, wakes);
    postFromWorker();
    EXPECT_EQ(1, wakes) << "the queue was not empty: the host has not run it yet, one wake is enough";
    loop.drain();
    EXPECT_EQ("ww", trace);
    postFromWorker();
    EXPECT_EQ(2, wakes);

    // Clearing the hook stops wakes. The drain empties the queue first, so without the clear the
    // next post would have woken it.
    loop.setWakeHook(nullptr);
    loop.drain();
    postFromWorker();
    EXPECT_EQ(2, wakes);
}

TEST_F(RunLoopTest, SecondsUntilNextWorkIsTheNextTimerOrNoneWhilePosted)
{
    // Infinity means no work at all. A posted block makes the answer 0, since it can run at once.
    EXPECT_EQ(std::numeric_limits<double>::infinity(), loop.secondsUntilNextWork());
    auto later = loop.scheduleTimer(2.5, [] {});
    loop.scheduleTimer(4, [] {});
    EXPECT_DOUBLE_EQ(2.5, loop.secondsUntilNextWork());
    loop.advance(1);
    // After one second the 2.5 timer is 1.5 away. Once it is invalidated, the 4-second timer is
    // next, 3 seconds away.
    EXPECT_DOUBLE_EQ(1.5, loop.secondsUntilNextWork());
    later->invalidate();
    EXPECT_DOUBLE_EQ(3, loop.secondsUntilNextWork()) << "an invalidated timer wakes no one";
    loop.post([] {});
    EXPECT_EQ(0, loop.secondsUntilNextWork());
}

TEST(RunLoopRealClock, RunUntilFiresTimersOnTheRealClock)
{
    RunLoop& loop = RunLoop::main();
    // Makes runUntil wait on real time. The reset at the end brings back the test clock the other
    // tests expect.
    loop.resetToRealClock();
    bool fired = false;
    loop.performAfterDelay(0.01, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 10));
    loop.resetForTesting();
}

// Worker counts follow the processors the process may run on, which a pinned run narrows: in a thread
// of its own, pinned to the first one, then to the first two, of the processors it was given.
TEST(AvailableCores, FollowTheAffinityNotTheMachine)
{
    cpu_set_t given;
    // With pid 0 this reads the calling thread's set. The CPU numbers are listed so the first one
    // or two can be pinned.
    ASSERT_EQ(0, ::sched_getaffinity(0, sizeof given, &given));
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &given)) cpus.push_back(cpu);
    ASSERT_EQ(size_t(CPU_COUNT(&given)), cpus.size());
    EXPECT_EQ(cpus.size(), availableCores());
    // Pinning happens in a new thread, so the test thread's own affinity is left alone. With a
    // single CPU, only the one-CPU pin is tried.
    for (size_t pinned = 1; pinned <= std::min<size_t>(2, cpus.size()); ++pinned) {
        unsigned seen = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t i = 0; i < pinned; ++i) CPU_SET(cpus[i], &set);
            // If pinning fails, seen stays 0 and the expectation below fails.
            if (::sched_setaffinity(0, sizeof set, &set) == 0) seen = availableCores();
        }).join();
        EXPECT_EQ(pinned, seen);
    }
}

} // namespace
