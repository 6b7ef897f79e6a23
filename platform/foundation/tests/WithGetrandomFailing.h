#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvelt::testing {

// Runs `body` in a forked child in which every getrandom() call fails at once with `error` (a seccomp
// filter; no other call is touched), and tells how the child ended: "exit N" with the body's answer,
// "signal N", or "still running after N s" when it did not end within `boundSeconds` (it is killed).
inline std::string runWithGetrandomFailing(int error, const std::function<int()>& body, int boundSeconds = 20)
{
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(125);
        ::_exit(body());
    }
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    pollfd ended{pidfd, POLLIN, 0};
    std::string outcome;
    if (pidfd < 0 || ::poll(&ended, 1, boundSeconds * 1000) != 1) {
        ::kill(child, SIGKILL);
        outcome = "still running after " + std::to_string(boundSeconds) + " s";
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (pidfd >= 0) ::close(pidfd);
    if (!outcome.empty()) return outcome;
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status));
}

} // namespace morvelt::testing
