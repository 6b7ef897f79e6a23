#pragma once

#include "tests/support/servers/ChildProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace morvelt::testing {

// Runs a program in a network namespace of its own, made by unshare(1): as root a network namespace,
// otherwise a user namespace too, in which the caller is root. The namespace starts with its loopback
// interface down and no routes; lines of ip(8) batch commands ("link set lo up", "route add default
// dev lo") set it up before the program starts.
class NetworkNamespace {
public:
    // Why no namespace can be made here (user namespaces disabled, no unshare), or nullopt when one can.
    static std::optional<std::string> unavailableReason();

    // Sets up a new namespace with `ipCommands` and runs `argv` in it, for at most `timeout` seconds;
    // the status is that of the set-up when it fails.
    static RunResult run(const std::vector<std::string>& ipCommands, const std::vector<std::string>& argv,
                         double timeout = 60);
};

} // namespace morvelt::testing
