#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/RouteReachabilitySource.h"
#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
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
}

TEST(RouteReachabilitySourceTest, FindsTheInterfacesOfAMultipathDefaultRoute)
{
    // One default route whose next hops go out through interfaces 7 and 8 (it carries no RTA_OIF).
    alignas(nlmsghdr) char buffer[NLMSG_SPACE(sizeof(rtmsg) + RTA_SPACE(2 * sizeof(rtnexthop)))] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(buffer);
    header->nlmsg_type = RTM_NEWROUTE;
    header->nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg) + RTA_SPACE(2 * sizeof(rtnexthop)));
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(header));
    route->rtm_family = AF_INET;
    route->rtm_table = RT_TABLE_MAIN;
    route->rtm_type = RTN_UNICAST;
    auto* attribute = RTM_RTA(route);
    attribute->rta_type = RTA_MULTIPATH;
    attribute->rta_len = RTA_LENGTH(2 * sizeof(rtnexthop));
    auto* hops = static_cast<rtnexthop*>(RTA_DATA(attribute));
    hops[0] = {sizeof(rtnexthop), 0, 0, 7};
    hops[1] = {sizeof(rtnexthop), 0, 0, 8};
    EXPECT_EQ((std::vector<int>{7, 8}), RouteReachabilitySource::defaultRouteInterfaces(buffer, header->nlmsg_len));
}

// The output interfaces of the main table's default routes as ip(8) lists them (IPv4 and IPv6).
std::vector<std::string> defaultRouteInterfacesShownByIp(std::string& listing)
{
    std::vector<std::string> names;
    for (const char* family : {"-4", "-6"}) {
        auto shown = morvelt::testing::runProgram({"ip", "-o", family, "route", "show", "default"}, 30);
        EXPECT_EQ(0, shown.status) << "ip (iproute2) is needed: " << shown.output;
        listing += shown.output;
        std::istringstream lines(shown.output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("default ")) continue; // unreachable, blackhole and prohibit routes
            std::istringstream words(line);
            for (std::string word; words >> word;)
                if (word == "dev" && words >> word) names.push_back(word);
        }
    }
    return names;
}

TEST(RouteReachabilitySourceTest, LiveStatusFollowsTheDefaultRoutesThatIpShows)
{
    std::string listing;
    const auto names = defaultRouteInterfacesShownByIp(listing);
    EXPECT_EQ(RouteReachabilitySource::statusFor(names), RouteReachabilitySource().status()) << "default routes:\n"
                                                                                             << listing;
}

// The live status inside network namespaces set up by ip(8) batch commands, read by a probe program.
TEST(RouteReachabilitySourceTest, LiveStatusInNamespacesOfKnownRoutes)
{
    if (auto reason = morvelt::testing::NetworkNamespace::unavailableReason()) GTEST_SKIP() << reason->c_str();
    const std::vector<std::string> veth = {"link add eth9 type veth peer name eth9p", "link set eth9 up",
                                           "link set eth9p up", "addr add 10.9.0.1/24 dev eth9"};
    const std::vector<std::string> mobile = {"link add wwan0 type veth peer name wwan0p", "link set wwan0 up",
                                             "link set wwan0p up"};
    // Enough host routes for the dump to take many reads; the IPv6 default route comes after them all.
    std::vector<std::string> manyRoutes = {"link set lo up"};
    for (int i = 0; i < 1500; ++i)
        manyRoutes.push_back("route add 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                             "/32 dev lo");
    manyRoutes.push_back("route add ::/0 dev lo");
    auto with = [](std::vector<std::string> lines, std::initializer_list<std::string> more) {
        lines.insert(lines.end(), more);
        return lines;
    };
    const struct {
        const char* what;
        std::vector<std::string> ip;
        int status;
    } cases[] = {
        {"no routes, loopback down", {}, 0},
        {"local routes only", {"link set lo up"}, 0},
        {"IPv4 default route through loopback", {"link set lo up", "route add default dev lo"}, 1},
        {"IPv6 default route only", {"link set lo up", "route add ::/0 dev lo"}, 1},
        {"default route outside the main table", {"link set lo up", "route add default dev lo table 100"}, 0},
        {"unreachable default route", {"link set lo up", "route add unreachable default"}, 0},
        {"default route through a veth pair", with(veth, {"route add default via 10.9.0.2 dev eth9"}), 1},
        {"multipath default route",
         with(veth, {"route add default nexthop via 10.9.0.2 dev eth9 nexthop via 10.9.0.3 dev eth9"}), 1},
        {"mobile broadband only", with(mobile, {"route add default dev wwan0"}), 2},
        {"mobile broadband and another",
         with(mobile, {"link set lo up", "route add default dev wwan0", "route add ::/0 dev lo"}), 1},
        {"default route after many others", manyRoutes, 1},
    };
    for (auto& c : cases) {
        auto probed = morvelt::testing::NetworkNamespace::run(c.ip, {REACHABILITY_PROBE}, 60);
        EXPECT_EQ(c.status, probed.status) << c.what << ": " << probed.output;
    }
}

} // namespace
