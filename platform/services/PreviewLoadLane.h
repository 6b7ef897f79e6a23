#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace morvelt {

// Runs the loads of one preview pane on the global queue one at a time, the newest winning: starting a
// load cancels the one running (its flag turns true; the load stops at its next check and lets go of
// what it decoded) and drops one still waiting, and the new load starts only once the running one has
// returned. So at most one load of the pane holds its decode in memory. Thread-safe; the lane is kept
// alive by its running work.
class PreviewLoadLane : public std::enable_shared_from_this<PreviewLoadLane> {
public:
    using Cancelled = std::atomic<bool>;
    using Work = std::function<void(const Cancelled&)>;

    static std::shared_ptr<PreviewLoadLane> create();

    // Queues `work` behind the running load, after cancelling that one; answers the new load's flag,
    // which its owner may set to cancel it too.
    std::shared_ptr<Cancelled> start(Work work);

private:
    PreviewLoadLane() = default;
    struct Job {
        std::shared_ptr<Cancelled> cancelled;
        Work work;
    };
    void run(Job job);
    void finished();

    std::mutex mutex_;
    bool running_ = false;
    std::shared_ptr<Cancelled> runningFlag_;
    std::unique_ptr<Job> waiting_;
};

} // namespace morvelt
