/*
 * Starts a program with posix_spawnp, with standard input from /dev/null and both standard output
 * and error on one close-on-exec pipe, and gathers that pipe's bytes into output_. waitForLine and
 * waitForExit both read the pipe into output_, so either can be called first and output read by
 * one stays visible to the other. waitForLine resumes scanning at scanned_, so a line is looked at
 * once only. runProgram is construction followed by one waitForExit.
 */
#include "tests/support/servers/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvelt::testing {

namespace {
double secondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    // Without a pipe, pid_ and outputFd_ stay -1 and started() answers false.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on descriptors 1 and 2, so only the original pipe descriptors
    // close in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    outputFd_ = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    // A set exitStatus_ means the child was already reaped, so its pid is not signalled again.
    if (pid_ > 0 && !exitStatus_) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(2)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (outputFd_ >= 0) ::close(outputFd_);
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& needle, double timeout)
{
    const double deadline = secondsNow() + timeout;
    for (;;) {
        // A last line without a newline is not matched until its newline arrives.
        for (size_t end; (end = output_.find('\n', scanned_)) != std::string::npos; scanned_ = end + 1) {
            std::string line = output_.substr(scanned_, end - scanned_);
            if (line.find(needle) != std::string::npos) {
                scanned_ = end + 1;
                return line;
            }
        }
        double remaining = deadline - secondsNow();
        if (remaining <= 0 || outputFd_ < 0) return std::nullopt;
        pollfd p{outputFd_, POLLIN, 0};
        // The added millisecond keeps a remaining time under 1 ms (say 0.0004 s) from becoming a 0
        // ms poll; a timeout or error goes back to the deadline check.
        if (::poll(&p, 1, int(remaining * 1000) + 1) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
        // End of file or a read error ends the wait and closes the pipe for good.
        if (n <= 0) {
            ::close(outputFd_);
            outputFd_ = -1;
            return std::nullopt;
        }
        output_.append(buffer, size_t(n));
    }
}

std::optional<int> ChildProcess::waitForExit(double timeout)
{
    if (exitStatus_ || pid_ <= 0) return exitStatus_;
    const double deadline = secondsNow() + timeout;
    for (;;) {
        // Keep the pipe drained so that a talkative program cannot block on a full pipe.
        if (outputFd_ >= 0) {
            pollfd p{outputFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buffer[4096];
                ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
                if (n > 0) output_.append(buffer, size_t(n));
                else {
                    ::close(outputFd_);
                    outputFd_ = -1;
                }
            }
        }
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A program ended by a signal gets 128 plus its number, e.g. SIGTERM (15) gives 143.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // What the program wrote just before it ended is still in the pipe.
            for (pollfd p{outputFd_, POLLIN, 0}; outputFd_ >= 0 && ::poll(&p, 1, 0) > 0;) {
                char buffer[4096];
                ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
                if (n <= 0) break;
                output_.append(buffer, size_t(n));
            }
            return exitStatus_;
        }
        if (secondsNow() >= deadline) return std::nullopt;
        if (outputFd_ < 0) {
            // Output closed but the program lives on: wait in small steps until the deadline.
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 20);
        }
    }
}

RunResult runProgram(const std::vector<std::string>& argv, double timeout)
{
    ChildProcess child(argv);
    // A program that could not start answers no status and empty output.
    if (!child.started()) return {};
    auto status = child.waitForExit(timeout);
    return {status, child.output()};
}

} // namespace morvelt::testing
