/*
 * Gives a networking test its surroundings and drives the main run loop for it. The constructor
 * makes a temporary home folder, makes it the current container, points the CA bundle variable at
 * the test CA and resets the main run loop. The destructor resets the loop again, restores the
 * variable and deletes the folder.
 */
#include "tests/support/servers/NetworkTestContext.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/servers/TestCertificates.h"

#include <cstdlib>
#include <unistd.h>

namespace morvelt::testing {

namespace {
constexpr const char* kCABundleVariable = "MORVELT_SETTING_CA_BUNDLE";
}

NetworkTestContext::NetworkTestContext()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvelt-net-XXXXXX";
    // If mkdtemp fails, home_ stays empty and the destructor skips removing it.
    if (::mkdtemp(pattern.data())) home_ = pattern;
    auto container = Container::open(home_);
    if (container) Container::setCurrent(*container);
    scratch_ = home_ + "/scratch";
    (void)FileManager::createFolder(scratch_);
    // The old value is kept so the destructor can put it back, or unset the variable when there
    // was none.
    if (const char* old = std::getenv(kCABundleVariable)) previousCABundle_ = old;
    ::setenv(kCABundleVariable, TestCertificates::shared().caFile.c_str(), 1);
    RunLoop::main().resetForTesting();
}

NetworkTestContext::~NetworkTestContext()
{
    RunLoop::main().resetForTesting();
    if (previousCABundle_) ::setenv(kCABundleVariable, previousCABundle_->c_str(), 1);
    else ::unsetenv(kCABundleVariable);
    if (!home_.empty()) (void)FileManager::removeItem(home_);
}

bool NetworkTestContext::runUntil(const std::function<bool()>& condition, double timeout)
{
    return RunLoop::main().runUntil(condition, timeout);
}

bool NetworkTestContext::runUntilMovingTheClock(const std::function<bool()>& condition, double horizon, double timeout)
{
    auto& loop = RunLoop::main();
    while (!condition()) {
        // Waits in real time until the condition holds or the next work is due within `horizon` on
        // the virtual clock; false means neither happened within `timeout`.
        if (!loop.runUntil([&] { return condition() || loop.secondsUntilNextWork() <= horizon; }, timeout))
            return false;
        // Nothing else will run without the clock, so it jumps to the next due work: a retry timer
        // 30 s ahead fires at once.
        if (!condition()) loop.advance(loop.secondsUntilNextWork());
    }
    return true;
}

} // namespace morvelt::testing
