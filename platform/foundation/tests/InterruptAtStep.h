#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PendingTemporary.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace morvelt::testing {

// How a quit during a run went: whether the run reached the step it was held at, and whether every run
// stopped within the quit's bound.
struct QuitOutcome {
    bool reached = false;
    bool allStopped = false;
};

// Runs `work` on a thread of its own and holds it at FileManager's step `step` (every write after that
// fails, in case it goes on), then quits as the application does (PendingTemporary::stopAllAndWait).
// Every wait is bounded; the hooks and the stop are reset before it returns.
inline QuitOutcome quitDuringStep(int step, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    FileManager::setStepHookForTesting([&](int at) {
        if (at != step) return;
        {
            std::lock_guard lock(mutex);
            reached = true;
        }
        changed.notify_all();
        // Holds the run until the quit has asked it to stop (bounded).
        for (int i = 0; i < 30000 && !PendingTemporary::stopFlag()->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    FileManager::setFaultPlanForTesting({{INT_MAX, EIO}});
    std::thread running(work);
    QuitOutcome outcome;
    {
        std::unique_lock lock(mutex);
        outcome.reached = changed.wait_for(lock, std::chrono::seconds(30), [&] { return reached; });
    }
    outcome.allStopped = PendingTemporary::stopAllAndWait(std::chrono::seconds(30));
    running.join();
    FileManager::setFaultPlanForTesting({});
    FileManager::setStepHookForTesting({});
    PendingTemporary::resetForTesting();
    return outcome;
}

// Runs `work` in a forked child with the fault plan `failures` and kills the child (SIGKILL) once it
// reaches FileManager's step `step`, as a crash would. YES when it got there before being killed.
inline bool killAtStep(int step, const std::function<void()>& work, std::map<int, int> failures = {{INT_MAX, EIO}})
{
    int paused[2];
    if (::pipe(paused) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(paused[0]);
        FileManager::setStepHookForTesting([&](int at) {
            if (at < step) return;
            (void)!::write(paused[1], "p", 1);
            for (;;) ::pause();
        });
        FileManager::setFaultPlanForTesting(std::move(failures));
        work();
        ::_exit(3); // the run ended before the pause
    }
    ::close(paused[1]);
    char signal = 0;
    const bool reached = ::read(paused[0], &signal, 1) == 1;
    ::close(paused[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return reached;
}

} // namespace morvelt::testing
