#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/RouteReachabilitySource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <linux/rtnetlink.h>
#include <tuple>

using namespace morvelt;

namespace {

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::main().resetForTesting();
        Reachability::setSourceForTesting(source);
    }
    void TearDown() override
    {
        Reachability::setSourceForTesting(nullptr);
        RunLoop::main().resetForTesting();
    }
    std::shared_ptr<ManualReachabilitySource> source = std::make_shared<ManualReachabilitySource>(1);
};

TEST_F(ReachabilityTest, StartedMonitorsPostChangesWithThemselvesAsSender)
{
    auto started = Reachability::reachabilityForInternetConnection();
    auto idle = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(started->startNotifier());
    std::vector<std::pair<const void*, int>> heard;
    auto token =
        NotificationCenter::defaultCenter().observe(Reachability::ChangedNotification, [&](const Notification& n) {
            heard.emplace_back(n.sender, static_cast<const Reachability*>(n.sender)->currentReachabilityStatus());
        });
    source->setStatus(0);
    EXPECT_TRUE(heard.empty()) << "posted on the main run loop, not on the caller's thread";
    RunLoop::main().drain();
    source->setStatus(0); // no change: no notice
    RunLoop::main().drain();
    source->setStatus(2);
    RunLoop::main().drain();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(started.get(), heard[0].first);
    EXPECT_EQ(0, heard[0].second);
    EXPECT_EQ(started.get(), heard[1].first);
    EXPECT_EQ(2, heard[1].second);
    EXPECT_EQ(2, idle->currentReachabilityStatus());

    started->stopNotifier();
    source->setStatus(1);
    RunLoop::main().drain();
    EXPECT_EQ(2u, heard.size());
}

// A dump of routes as the kernel sends it: (destination prefix length, table, type, output interface).
std::string routeDump(const std::vector<std::tuple<int, int, int, int>>& routes)
{
    std::string messages;
    for (auto [prefix, table, type, interface] : routes) {
        char buffer[NLMSG_SPACE(sizeof(rtmsg) + RTA_SPACE(sizeof(int)))] = {};
        auto* header = reinterpret_cast<nlmsghdr*>(buffer);
        header->nlmsg_type = RTM_NEWROUTE;
        header->nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg) + RTA_SPACE(sizeof(int)));
        auto* route = static_cast<rtmsg*>(NLMSG_DATA(header));
        route->rtm_family = AF_INET;
        route->rtm_dst_len = uint8_t(prefix);
        route->rtm_table = uint8_t(table);
        route->rtm_type = uint8_t(type);
        auto* attribute = RTM_RTA(route);
        attribute->rta_type = RTA_OIF;
        attribute->rta_len = RTA_LENGTH(sizeof(int));
        std::memcpy(RTA_DATA(attribute), &interface, sizeof(int));
        messages.append(buffer, NLMSG_ALIGN(header->nlmsg_len));
    }
    return messages;
}

TEST(RouteReachabilitySourceTest, FindsDefaultRoutesOfTheMainTable)
{
    std::string dump = routeDump({{24, RT_TABLE_MAIN, RTN_UNICAST, 2},
                                  {0, RT_TABLE_MAIN, RTN_UNICAST, 3},
                                  {0, RT_TABLE_LOCAL, RTN_UNICAST, 4},
                                  {0, RT_TABLE_MAIN, RTN_UNREACHABLE, 5},
                                  {0, RT_TABLE_MAIN, RTN_UNICAST, 6}});
    EXPECT_EQ((std::vector<int>{3, 6}), RouteReachabilitySource::defaultRouteInterfaces(dump.data(), dump.size()));
    EXPECT_TRUE(RouteReachabilitySource::defaultRouteInterfaces(dump.data(), 10).empty()) << "a cut message is skipped";
}

TEST(RouteReachabilitySourceTest, StatusFollowsTheKindOfInterface)
{
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 0}, {{"eth0"}, 1}, {{"wwan0"}, 2}, {{"wwp0s20f0u6"}, 2}, {{"wwan0", "wlan0"}, 1},
    };
    for (auto& [names, status] : cases) EXPECT_EQ(status, RouteReachabilitySource::statusFor(names)) << names.size();
    int live = RouteReachabilitySource().status();
    EXPECT_TRUE(live >= 0 && live <= 2);
}

} // namespace
