#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace morvelt {

class Morvelt;

// Runs a browser's archive jobs on its engine one at a time, in the order they were asked for. The
// engine keeps per-run state (the archive whose read failure it reports), so two jobs never share it.
// Each job's work runs on globalQueue(High); its `done` runs on the main queue with the work's answer,
// and only then does the next job start. A running job holds the queue and the engine, so jobs end
// (and report) also when the browser that asked for them is gone. run() on the main thread only.
class ArchiveJobQueue : public std::enable_shared_from_this<ArchiveJobQueue> {
public:
    using Work = std::function<bool(Morvelt& engine)>;
    using Done = std::function<void(bool ok)>;

    static std::shared_ptr<ArchiveJobQueue> create(std::shared_ptr<Morvelt> engine);

    void run(Work work, Done done);
    // Jobs asked for and not yet ended (the running one included).
    size_t pendingJobs() const { return jobs_.size(); }

private:
    explicit ArchiveJobQueue(std::shared_ptr<Morvelt> engine) : engine_(std::move(engine)) {}
    void startFront();

    struct Job {
        Work work;
        Done done;
    };
    std::shared_ptr<Morvelt> engine_;
    std::deque<Job> jobs_; // the front one runs
};

} // namespace morvelt
