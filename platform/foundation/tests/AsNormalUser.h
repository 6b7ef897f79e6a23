#pragma once

#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace morvelt::testing {

// The user id a test uses to act as a normal user when it runs as root ("nobody").
constexpr uid_t normalUserId = 65534;

// Runs `check` in a forked child that acts as a normal user (root drops to "nobody"; any other user
// stays itself), so that permission bits bind it as they bind a user. `check` answers what it found
// wrong, "" when all is well; the answer comes back through a pipe. The child uses no other thread.
inline std::string runAsNormalUser(const std::function<std::string()>& check)
{
    int channel[2];
    if (::pipe(channel) != 0) return "cannot make a pipe";
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        if (::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(normalUserId) != 0 || ::setuid(normalUserId) != 0))
            answer = "cannot drop privileges";
        else answer = check();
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
    ::waitpid(child, &status, 0);
    if (answer.empty()) return "the child ended without an answer";
    return answer == "ok" ? "" : answer;
}

} // namespace morvelt::testing
