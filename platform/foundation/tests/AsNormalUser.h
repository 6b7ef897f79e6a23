#pragma once

#include "platform/foundation/tests/InChild.h"

#include <functional>
#include <grp.h>
#include <string>
#include <unistd.h>

namespace morvelt::testing {

// The user id a test uses to act as a normal user when it runs as root ("nobody").
constexpr uid_t normalUserId = 65534;

// Runs `check` in a forked child that acts as a normal user (root drops to "nobody"; any other user
// stays itself), so that permission bits bind it as they bind a user. `check` answers what it found
// wrong, "" when all is well; it runs as runInChild runs a check (bounded in time and memory).
inline std::string runAsNormalUser(const std::function<std::string()>& check)
{
    return runInChild([&]() -> std::string {
               if (::getuid() == 0 &&
                   (::setgroups(0, nullptr) != 0 || ::setgid(normalUserId) != 0 || ::setuid(normalUserId) != 0))
                   return "cannot drop privileges";
               return check();
           })
        .text;
}

} // namespace morvelt::testing
