/*
 * Runs blocks either on the main run loop or on one shared pool of worker threads. Each of the
 * four global queues only tags its blocks with a priority and hands them to the pool. The pool
 * keeps one FIFO deque per priority and a `pending_` count under one mutex. Workers sleep on
 * `wake_` until some deque has work, and `waitIdle` sleeps on `idle_` until `pending_` drops to
 * zero.
 */
#include "platform/foundation/Dispatch.h"

#include "platform/foundation/RunLoop.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace morvelt {

namespace {

class MainQueue final : public Queue {
public:
    // Blocks reach the main loop in the order `async` was called.
    void async(std::function<void()> block) override { RunLoop::main().post(std::move(block)); }
};

// One pool serves every priority; higher priorities are taken first.
class ThreadPool {
public:
    static ThreadPool& shared()
    {
        // Never destroyed: workers may still run while static objects are torn down at exit.
        static ThreadPool* pool = new ThreadPool(std::max(2u, std::thread::hardware_concurrency()));
        return *pool;
    }

    void submit(QueuePriority priority, std::function<void()> block)
    {
        {
            std::lock_guard lock(mutex_);
            // The deque is indexed by the enum's value, so High is 0 and Background is 3.
            queues_[static_cast<int>(priority)].push_back(std::move(block));
            // `pending_` counts blocks that are queued or running. It drops only after a block has
            // finished, so `waitIdle` also waits for running blocks.
            ++pending_;
        }
        wake_.notify_one();
    }

    void waitIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    explicit ThreadPool(unsigned count)
    {
        // The workers are detached and loop forever, and the pool is never freed.
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }

    void work()
    {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return hasWork(); });
                // Scanning in index order takes High before Default, Low and Background, and FIFO
                // within each priority. Lower priorities wait for as long as higher ones keep
                // receiving blocks.
                for (auto& q : queues_) {
                    if (!q.empty()) {
                        block = std::move(q.front());
                        q.pop_front();
                        break;
                    }
                }
            }
            // The block runs without the lock, so other workers and `submit` calls proceed
            // meanwhile.
            block();
            block = nullptr; // release captures before reporting idle
            {
                std::lock_guard lock(mutex_);
                if (--pending_ == 0) idle_.notify_all();
            }
        }
    }

    bool hasWork() const
    {
        return std::any_of(std::begin(queues_), std::end(queues_), [](auto& q) { return !q.empty(); });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queues_[4];
    size_t pending_ = 0;
};

class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(QueuePriority p) : priority_(p) {}
    void async(std::function<void()> block) override { ThreadPool::shared().submit(priority_, std::move(block)); }

private:
    QueuePriority priority_;
};

} // namespace

Queue& mainQueue()
{
    static MainQueue queue;
    return queue;
}

unsigned availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask is counted. For a process pinned to 2 of 8 processors this gives 2, where
    // hardware_concurrency would give 8.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

Queue& globalQueue(QueuePriority priority)
{
    // The array order matches the enum, so indexing by the priority's value returns the queue of
    // that priority.
    static GlobalQueue queues[] = {GlobalQueue(QueuePriority::High), GlobalQueue(QueuePriority::Default),
                                   GlobalQueue(QueuePriority::Low), GlobalQueue(QueuePriority::Background)};
    return queues[static_cast<int>(priority)];
}

void waitForGlobalQueues()
{
    // A block submitted by a running block raises `pending_` before its parent lowers it, so the
    // wait covers such follow-on blocks too.
    ThreadPool::shared().waitIdle();
}

} // namespace morvelt
