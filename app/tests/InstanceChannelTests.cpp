/*
 * Tests the single-instance channel of a container. `claim` takes the container for one instance,
 * and `listen` opens its socket and passes each confirmed message list to a callback on the main
 * run loop. `send` connects to a socket path and answers whether a listener took the messages. An
 * error goes in the outer result, and false means nobody listened there. Each test starts from a
 * fresh temporary home made by `TempHome`, and resetting a channel removes its socket and frees
 * the container for the next claim.
 */
#include "app/InstanceChannel.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace morvelt;

namespace {

struct TempHome {
    TempHome()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-channel-XXXXXX";
        if (::mkdtemp(pattern.data())) root = pattern;
        home = root + "/home";
        (void)FileManager::createFolder(home);
        // The test's own thread becomes the main run loop's thread, so the callbacks that `listen`
        // queues to the main queue run only while `runUntil` or `drain` turns that loop here.
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().resetToRealClock();
    }
    ~TempHome() { (void)FileManager::removeItem(root); }
    std::string root, home;
};

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    // Keeps only the permission bits. `lstat` does not follow a link, and a missing path gives 0,
    // which fails every mode expectation below.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

InstanceChannel::Clock::time_point soon()
{
    // A deadline of `handOverBound` from now, the time each `send` below is given to hand its
    // messages over.
    return InstanceChannel::Clock::now() + InstanceChannel::handOverBound;
}

// A connection to the socket at `path`, made by hand; -1 when it could not be made.
int connectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `sun_path` must also hold the terminating zero, so a path as long as the field cannot be
    // named. The connection is refused here rather than cut short.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed tail of the address ends the copied path, so passing the full struct size is
    // enough.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

} // namespace

TEST(InstanceChannel, DeliversEachConfirmedHandOverInOrderOnTheMainQueue)
{
    TempHome temp;
    const std::string path = InstanceChannel::socketPath(temp.home);
    auto claimed = InstanceChannel::claim(temp.home);
    ASSERT_TRUE(claimed) << claimed.error().message;
    ASSERT_TRUE(*claimed);
    auto& channel = *claimed;
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(channel->listen([&](std::vector<std::string> m) { received.push_back(std::move(m)); }));
    // The socket's folder is 0700 and the socket 0600, so only the user can reach the listener.
    EXPECT_EQ(0700u, modeOf(path.substr(0, path.rfind('/'))));
    EXPECT_EQ(0600u, modeOf(path));

    auto first = InstanceChannel::send(path, {"/a/report.pdf", "db-key://1/connect"}, soon());
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(*first);
    // An empty list is a message too: it arrives as an empty second entry, not as nothing.
    auto second = InstanceChannel::send(path, {}, soon());
    ASSERT_TRUE(second);
    EXPECT_TRUE(*second);
    // Both sends have already answered true, yet `received` only fills as `runUntil` turns the
    // main loop, in the order they were sent.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return received.size() == 2; }, 10));
    EXPECT_EQ((std::vector<std::string>{"/a/report.pdf", "db-key://1/connect"}), received[0]);
    EXPECT_TRUE(received[1].empty());

    channel.reset();
    // Destroying the channel removes its socket file.
    EXPECT_FALSE(FileManager::fileExists(path)) << "the socket goes with the channel";
}

// Of two claims on one container only one holds it, until that one is gone; the next one replaces the
// socket a crashed instance left. A container of any path length has a socket.
TEST(InstanceChannel, OneInstancePerContainerWhateverItsPathLength)
{
    TempHome temp;
    // A home over 150 characters long. A socket path built from it in full would not fit
    // `sun_path`, yet it still gets a socket, and one distinct from the short home's (checked
    // after the loop).
    const std::string longHome = temp.home + "/" + std::string(150, 'x');
    ASSERT_TRUE(FileManager::createFolder(longHome));
    for (const std::string& home : {temp.home, longHome}) {
        SCOPED_TRACE(home.size());
        const std::string path = InstanceChannel::socketPath(home);
        auto none = InstanceChannel::send(path, {"x"}, soon());
        ASSERT_TRUE(none) << none.error().message;
        // Before any claim, `send` succeeds as a call but reports that no listener took the
        // message.
        EXPECT_FALSE(*none) << "nobody listens yet";

        auto first = InstanceChannel::claim(home);
        ASSERT_TRUE(first && *first);
        auto second = InstanceChannel::claim(home);
        ASSERT_TRUE(second);
        // The second claim is not an error; its inner value is false while the first instance
        // holds the lock.
        EXPECT_FALSE(*second) << "a second instance on the same container";

        // A socket file that nobody listens on, as a crashed instance leaves it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Binding creates the socket file at the channel's path. Closing right after leaves the
        // file with no listener, as a crashed instance would.
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        ::close(fd);
        // A connection to the stale file fails, and `send` reports false, not an error.
        auto stale = InstanceChannel::send(path, {"x"}, soon());
        ASSERT_TRUE(stale);
        EXPECT_FALSE(*stale);

        std::vector<std::string> received;
        // The first claim still holds the lock, so its `listen` may take over the path from the
        // stale file.
        ASSERT_TRUE((*first)->listen([&](std::vector<std::string> m) { received = std::move(m); }))
            << "the instance listens in the stale socket's place";
        auto sent = InstanceChannel::send(path, {"y"}, soon());
        ASSERT_TRUE(sent && *sent);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !received.empty(); }, 10));
        // Releasing the first instance frees the lock, so the claim right after it must hold the
        // container.
        first->reset();
        auto next = InstanceChannel::claim(home);
        ASSERT_TRUE(next);
        EXPECT_TRUE(*next) << "the lock went with the instance";
    }
    EXPECT_NE(InstanceChannel::socketPath(temp.home), InstanceChannel::socketPath(longHome));
}

// The socket lies in the user's runtime folder, or, without one or where a socket's path would not fit
// in it, in a folder of the user's in /tmp.
TEST(InstanceChannel, TheSocketsFolder)
{
    TempHome temp;
    const std::string runtime = temp.root + "/run", deepRuntime = temp.root + "/" + std::string(100, 'r');
    // The per-user fallback folder in /tmp, named by uid, so users do not share sockets.
    const std::string fallback = "/tmp/morvelt-" + std::to_string(::getuid()) + "/";
    struct Case {
        const char* what;
        std::optional<std::string> runtime;
        std::string folder;
    };
    const Case cases[] = {
        {"a runtime folder", runtime, runtime + "/morvelt/"},
        {"none", std::nullopt, fallback},
        {"a relative one", std::string("run"), fallback},
        {"one too long for a socket's path", deepRuntime, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only absolute runtime folders are created. The relative "run" is never created, and a
        // nullopt value unsets `XDG_RUNTIME_DIR` through `ScopedEnv`.
        if (c.runtime && c.runtime->front() == '/') {
            ASSERT_TRUE(FileManager::createFolder(*c.runtime));
        }
        morvelt::testing::ScopedEnv environment("XDG_RUNTIME_DIR", c.runtime);
        const std::string path = InstanceChannel::socketPath(temp.home);
        // `rfind` from position 0 returns 0 only when `path` starts with the expected folder.
        EXPECT_EQ(0u, path.rfind(c.folder, 0)) << path;
        auto claimed = InstanceChannel::claim(temp.home);
        ASSERT_TRUE(claimed && *claimed);
        // The trailing slash is dropped to check the folder itself, which must be 0700 in every
        // case, including the /tmp fallback.
        EXPECT_EQ(0700u, modeOf(c.folder.substr(0, c.folder.size() - 1)));
        ASSERT_TRUE((*claimed)->listen([](std::vector<std::string>) {}));
        auto sent = InstanceChannel::send(path, {}, soon());
        ASSERT_TRUE(sent && *sent);
    }
}

// Connections are served side by side: ten that trickle hold no hand-over. One whose sender sends its
// messages but never confirms them (it gave up) delivers nothing.
TEST(InstanceChannel, NoConnectionHoldsAnotherAndOnlyConfirmedMessagesAreDelivered)
{
    TempHome temp;
    const std::string path = InstanceChannel::socketPath(temp.home);
    auto claimed = InstanceChannel::claim(temp.home);
    ASSERT_TRUE(claimed && *claimed);
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE((*claimed)->listen([&](std::vector<std::string> m) { received.push_back(std::move(m)); }));

    std::vector<int> held;
    for (int i = 0; i < 10; ++i) {
        const int fd = connectTo(path);
        ASSERT_GE(fd, 0);
        // Each of the ten connections sends one byte and stays open, as a sender that trickles its
        // request would, and none ever finishes.
        ASSERT_EQ(1, ::send(fd, "1", 1, MSG_NOSIGNAL));
        held.push_back(fd);
    }
    // A sender that gave up: its messages whole, then gone before the answer.
    const int gaveUp = connectTo(path);
    ASSERT_GE(gaveUp, 0);
    const std::string request = std::string("9\nactivate") + '\0';
    // The whole request is written and the connection closed before any answer, so the listener
    // never gets a confirmation for it.
    ASSERT_EQ(ssize_t(request.size()), ::send(gaveUp, request.data(), request.size(), MSG_NOSIGNAL));
    ::close(gaveUp);

    auto sent = InstanceChannel::send(path, {"taken"}, soon());
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_TRUE(*sent);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !received.empty(); }, 10));
    // Draining after the first delivery lets any late delivery from the connection that gave up
    // show in `received`.
    RunLoop::main().drain();
    // Only "taken" arrives. The ten open connections did not hold it up, and the unconfirmed
    // request was dropped.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"taken"}}), received);
    for (int fd : held) ::close(fd);
}
