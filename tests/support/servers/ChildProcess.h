#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvelt::testing {

// A program started without a shell, its standard output and error read together through one pipe.
// Destroying it stops the program (SIGTERM, then SIGKILL after two seconds) and reaps it.
class ChildProcess {
public:
    // Starts `argv[0]` found on PATH; `started()` tells whether it could be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads output until a line containing `needle` arrives (that line is answered), the program
    // closes its output, or `timeout` seconds pass.
    std::optional<std::string> waitForLine(const std::string& needle, double timeout);
    // Everything read so far.
    const std::string& output() const { return output_; }

    // Waits at most `timeout` seconds for the program to end by itself; its exit status, or nullopt.
    std::optional<int> waitForExit(double timeout);

private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::string output_;
    size_t scanned_ = 0;
    std::optional<int> exitStatus_;
};

// Runs a program to its end (at most `timeout` seconds) and answers its exit status (nullopt when it
// could not start or did not end) and its output.
struct RunResult {
    std::optional<int> status;
    std::string output;
};
RunResult runProgram(const std::vector<std::string>& argv, double timeout = 60);

} // namespace morvelt::testing
