#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {
class Container;
}

namespace morvelt::testing {

// What a test of networking code needs around it, undone when it goes: a fresh container in a
// temporary folder as the current one, the test CA as the CA_BUNDLE setting, and the main run loop on
// its virtual clock (network answers still arrive as posted blocks; runUntil waits for them).
class NetworkTestContext {
public:
    NetworkTestContext();
    ~NetworkTestContext();
    NetworkTestContext(const NetworkTestContext&) = delete;
    NetworkTestContext& operator=(const NetworkTestContext&) = delete;

    // A scratch folder inside the container (removed with it).
    const std::string& scratch() const { return scratch_; }

    // Runs the main run loop until `condition` holds, at most `timeout` seconds of real time.
    static bool runUntil(const std::function<bool()>& condition, double timeout = 20);
    // The same, and whenever nothing is left but a timer due within `horizon` seconds of the virtual
    // clock (a retry's wait), the clock moves on to it. Fails when nothing happens for `timeout`.
    static bool runUntilMovingTheClock(const std::function<bool()>& condition, double horizon = 60,
                                       double timeout = 20);

private:
    std::string home_;
    std::string scratch_;
    std::optional<std::string> previousCABundle_;
};

} // namespace morvelt::testing
