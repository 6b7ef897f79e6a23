#include "app/InstanceChannel.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
        if (::mkdtemp(pattern.data())) home = pattern;
        (void)FileManager::createFolder(home + "/tmp");
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().resetToRealClock();
    }
    ~TempHome() { (void)FileManager::removeItem(home); }
    std::string home;
};

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(InstanceChannel, DeliversEachConnectionsMessagesInOrderOnTheMainQueue)
{
    TempHome temp;
    const std::string path = InstanceChannel::socketPath(temp.home);
    EXPECT_EQ(temp.home + "/tmp/instance/morvelt.socket", path);
    std::vector<std::vector<std::string>> received;
    auto channel = InstanceChannel::listen(path, [&](std::vector<std::string> m) { received.push_back(std::move(m)); });
    ASSERT_TRUE(channel) << channel.error().message;
    EXPECT_EQ(0700u, modeOf(temp.home + "/tmp/instance"));
    EXPECT_EQ(0600u, modeOf(path));

    // A second instance cannot listen on the same socket.
    EXPECT_FALSE(InstanceChannel::listen(path, [](std::vector<std::string>) {}));

    auto first = InstanceChannel::send(path, {"/a/report.pdf", "db-key://1/connect"});
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(*first);
    auto second = InstanceChannel::send(path, {});
    ASSERT_TRUE(second);
    EXPECT_TRUE(*second);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return received.size() == 2; }, 10));
    EXPECT_EQ((std::vector<std::string>{"/a/report.pdf", "db-key://1/connect"}), received[0]);
    EXPECT_TRUE(received[1].empty());

    channel->reset();
    EXPECT_FALSE(FileManager::fileExists(path)) << "the socket goes with the channel";
}

TEST(InstanceChannel, NoInstanceAndStaleSocket)
{
    TempHome temp;
    const std::string path = InstanceChannel::socketPath(temp.home);
    auto none = InstanceChannel::send(path, {"x"});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // A socket file that nobody listens on, as a crashed instance leaves it.
    ASSERT_TRUE(FileManager::createFolder(temp.home + "/tmp/instance"));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ::close(fd);
    ASSERT_TRUE(FileManager::fileExists(path));

    auto stale = InstanceChannel::send(path, {"x"});
    ASSERT_TRUE(stale);
    EXPECT_FALSE(*stale);
    EXPECT_FALSE(FileManager::fileExists(path)) << "the stale socket is removed";
    auto channel = InstanceChannel::listen(path, [](std::vector<std::string>) {});
    EXPECT_TRUE(channel) << "and a new instance listens in its place";
}

} // namespace
