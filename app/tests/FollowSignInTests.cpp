// tests/support/cloud/follow-sign-in as the system browser the application starts: the sign-in return
// it hands to a new morvelt reaches the container of the application that opened the page, not the
// default one.
#include "cloud/dropbox/DropboxSession.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/OAuth2.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace morvelt::testing {
namespace {

TEST(FollowSignIn, TheReturnReachesTheContainerThatOpenedThePage)
{
    NetworkTestContext context;
    const std::string scratch = context.scratch();
    const std::string home = Container::current()->home();
    FakeDropbox server("testkey");
    server.installSettings();
    Keychain::setShared(std::make_shared<MemoryKeychain>());
    OAuth2::resetStatesForTesting();

    // xdg-open as it runs a BROWSER, keeping its process id (the script and then morvelt take it over)
    // and its output.
    const std::string bin = scratch + "/bin", log = scratch + "/browser.log", pidFile = scratch + "/browser.pid";
    ASSERT_TRUE(FileManager::createFolder(bin));
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho $$ > " << pidFile << "\nexec \"$BROWSER\" \"$1\" > " << log
                                     << " 2>&1\n";
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
    ScopedEnv browser("BROWSER", std::string(MORVELT_RESOURCES_DIR) + "/../tests/support/cloud/follow-sign-in");
    ScopedEnv morvelt("MORVELT", std::string(MORVELT_EXECUTABLE));
    ScopedEnv data("XDG_DATA_HOME", scratch + "/data"); // where the default container would be
    ScopedEnv named("MORVELT_HOME", std::nullopt);
    ScopedEnv video("SDL_VIDEODRIVER", std::string("offscreen"));
    ScopedEnv resources("MORVELT_RESOURCES", std::string(MORVELT_RESOURCES_DIR));
    ScopedEnv leaks("ASAN_OPTIONS",
                    std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0");

    auto session = DropboxSession::create("testkey", "", true);
    ASSERT_TRUE(session->link());
    // The return reaches a morvelt, which finds no sign-in of its own pending.
    const bool arrived = NetworkTestContext::runUntil(
        [&] {
            auto text = FileManager::readFile(log);
            return text && text->find("A Dropbox sign-in return no client took") != std::string::npos;
        },
        60);
    const auto pidText = FileManager::readFile(pidFile);
    const pid_t pid = pidText ? pid_t(std::atoi(pidText->c_str())) : 0;
    EXPECT_TRUE(arrived) << (FileManager::readFile(log) ? *FileManager::readFile(log) : "(no output)");
    EXPECT_FALSE(FileManager::fileExists(scratch + "/data/morvelt")) << "the default container was not opened";
    EXPECT_TRUE(FileManager::fileExists(home + "/Documents"));

    // That morvelt runs as the instance of the container; it ends on SIGTERM (our child: xdg-open's).
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(NetworkTestContext::runUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 30));
    }
    Keychain::setShared(nullptr);
}

} // namespace
} // namespace morvelt::testing
