#pragma once

#include <csignal>
#include <exception>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVELT_IN_CHILD_HAS_ASAN 1
#endif
#endif
#ifndef MORVELT_IN_CHILD_HAS_ASAN
#define MORVELT_IN_CHILD_HAS_ASAN 0
#endif

namespace morvelt::testing {

// What a check run in a child process answered: its text ("" when all was well, else what it found
// wrong, or how the child ended) and the most memory the child held.
struct ChildAnswer {
    std::string text;
    long maxResidentKiB = 0;
};

// Runs `check` in a forked child, so that a check that blocks or exhausts memory fails the test instead
// of ending it. The child is stopped by SIGALRM after `boundSeconds`; where the build has no address
// sanitizer (which reserves its own address space), its address space is limited to `memoryLimit`
// bytes. The answer comes back through a pipe. The child uses no other thread.
inline ChildAnswer runInChild(const std::function<std::string()>& check, unsigned boundSeconds = 30,
                              [[maybe_unused]] rlim_t memoryLimit = rlim_t(2) << 30)
{
    int channel[2];
    if (::pipe(channel) != 0) return {"cannot make a pipe"};
    const pid_t child = ::fork();
    if (child < 0) return {"cannot fork"};
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(boundSeconds);
#if !defined(__SANITIZE_ADDRESS__) && !MORVELT_IN_CHILD_HAS_ASAN
        const rlimit limit{memoryLimit, memoryLimit};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        std::string answer;
        // Nothing may leave the child: it would go on running the parent's tests.
        try {
            answer = check();
        } catch (const std::exception& e) {
            answer = std::string("the check threw ") + e.what();
        } catch (...) {
            answer = "the check threw";
        }
        if (answer.empty()) answer = "ok";
        (void)!::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (WIFSIGNALED(status)) return {"the child ended by signal " + std::to_string(WTERMSIG(status)), usage.ru_maxrss};
    if (answer.empty()) return {"the child ended without an answer", usage.ru_maxrss};
    return {answer == "ok" ? "" : answer, usage.ru_maxrss};
}

} // namespace morvelt::testing
