/*
 * Tests Reachability's change notices through a hand-driven source, and RouteReachabilitySource,
 * which reads route answers in netlink form and turns the interfaces found into a status. The live
 * tests compare the source with what ip(8) shows on this machine, and with expected statuses
 * inside network namespaces prepared for each case. In the namespaces a probe program reports the
 * status as its exit status.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/RouteReachabilitySource.h"
#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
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
        // The source is given to Reachability before any monitor exists, so every monitor made in
        // the test reads its status.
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
    // setStatus delivers nothing synchronously: the notice is queued on the main run loop and
    // arrives only through drain.
    source->setStatus(0);
    EXPECT_TRUE(heard.empty()) << "posted on the main run loop, not on the caller's thread";
    RunLoop::main().drain();
    source->setStatus(0); // no change: no notice
    RunLoop::main().drain();
    source->setStatus(2);
    RunLoop::main().drain();
    // Of the three setStatus calls, 0, 0 again and then 2, only the two changes are heard, each
    // sent by the started monitor. The idle monitor posts nothing but still reads the current
    // status.
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(started.get(), heard[0].first);
    EXPECT_EQ(0, heard[0].second);
    EXPECT_EQ(started.get(), heard[1].first);
    EXPECT_EQ(2, heard[1].second);
    EXPECT_EQ(2, idle->currentReachabilityStatus());

    // After stopNotifier a change posts nothing.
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
        // Each message is one rtmsg followed by a single RTA_OIF attribute holding the interface
        // index. The buffer is zero-filled, so fields not set read as zero. Messages are appended
        // at NLMSG_ALIGN length, back to back.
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

TEST(RouteReachabilitySourceTest, ReadsTheInterfaceOfTheKernelsAnswer)
{
    const std::string unicast = routeDump({{32, RT_TABLE_MAIN, RTN_UNICAST, 3}});
    EXPECT_EQ(std::optional<int>(3), RouteReachabilitySource::routeInterface(unicast.data(), unicast.size()));
    const std::string otherTable = routeDump({{32, 100, RTN_UNICAST, 4}});
    EXPECT_EQ(std::optional<int>(4), RouteReachabilitySource::routeInterface(otherTable.data(), otherTable.size()))
        << "a policy rule's table counts as the main one";
    // Routes of these refusing types give no interface even though they carry an RTA_OIF.
    for (int type : {RTN_UNREACHABLE, RTN_BLACKHOLE, RTN_PROHIBIT}) {
        const std::string refused = routeDump({{32, RT_TABLE_MAIN, type, 1}});
        EXPECT_EQ(std::nullopt, RouteReachabilitySource::routeInterface(refused.data(), refused.size())) << type;
    }
    // 10 bytes is shorter than an nlmsghdr, so the parser must stop at the given length rather
    // than read the whole message.
    EXPECT_EQ(std::nullopt, RouteReachabilitySource::routeInterface(unicast.data(), 10)) << "a cut answer";
    EXPECT_EQ(std::nullopt, RouteReachabilitySource::routeInterface(nullptr, 0)) << "no answer";
    // The kernel's error answer ("Network is unreachable").
    alignas(nlmsghdr) char error[NLMSG_SPACE(sizeof(nlmsgerr))] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(error);
    header->nlmsg_type = NLMSG_ERROR;
    header->nlmsg_len = NLMSG_LENGTH(sizeof(nlmsgerr));
    static_cast<nlmsgerr*>(NLMSG_DATA(header))->error = -ENETUNREACH;
    EXPECT_EQ(std::nullopt, RouteReachabilitySource::routeInterface(error, sizeof error));
}

TEST(RouteReachabilitySourceTest, StatusFollowsTheKindOfInterface)
{
    // With no interface the status is 0, with only wwan0 or wwp0s20f0u6 it is 2, and eth0, or a
    // mobile interface beside wlan0, gives 1.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 0}, {{"eth0"}, 1}, {{"wwan0"}, 2}, {{"wwp0s20f0u6"}, 2}, {{"wwan0", "wlan0"}, 1},
    };
    for (auto& [names, status] : cases) EXPECT_EQ(status, RouteReachabilitySource::statusFor(names)) << names.size();
}

// The interfaces through which ip(8) says the kernel would reach the public addresses, where they are
// up with a carrier (IPv4 and IPv6).
std::vector<std::string> routeInterfacesShownByIp(std::string& listing)
{
    std::vector<std::string> names;
    for (auto [family, address] :
         {std::pair{"-4", RouteReachabilitySource::publicIPv4}, std::pair{"-6", RouteReachabilitySource::publicIPv6}}) {
        // Asks ip for the route to each public address the source itself uses, with a limit of 30;
        // a non-zero exit means no route for that family.
        auto shown = morvelt::testing::runProgram({"ip", "-o", family, "route", "get", address}, 30);
        listing += shown.output;
        if (shown.status != 0) continue; // no route ("Network is unreachable")
        std::istringstream words(shown.output);
        std::string device;
        // The word after each "dev" replaces the one before, so with several nexthops the last
        // listed is kept.
        for (std::string word; words >> word;)
            if (word == "dev" && words >> word) device = word;
        // Routes of a refusing type are skipped, as routeInterface skips them.
        if (device.empty() || shown.output.starts_with("unreachable") || shown.output.starts_with("blackhole") ||
            shown.output.starts_with("prohibit"))
            continue;
        auto link = morvelt::testing::runProgram({"ip", "-o", "link", "show", "dev", device}, 30);
        listing += link.output;
        // ",UP" finds the UP flag without matching LOWER_UP alone, and LOWER_UP shows the carrier;
        // a device needs both to count.
        if (link.output.find(",UP") != std::string::npos && link.output.find("LOWER_UP") != std::string::npos)
            names.push_back(device);
    }
    return names;
}

TEST(RouteReachabilitySourceTest, LiveStatusFollowsTheRoutesThatIpShows)
{
    std::string listing;
    const auto names = routeInterfacesShownByIp(listing);
    // On a mismatch the listing shows what ip printed for each route and link.
    EXPECT_EQ(RouteReachabilitySource::statusFor(names), RouteReachabilitySource().status()) << "routes:\n" << listing;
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
    // Copies a base list and appends more commands, so one link setup serves several cases.
    auto with = [](std::vector<std::string> lines, std::initializer_list<std::string> more) {
        lines.insert(lines.end(), more);
        return lines;
    };
    // In these cases a default route counts only through an up link with a carrier, in a table
    // that a rule looks up, and not when unreachable. Two /1 halves, or any route to a public
    // address, also count.
    const struct {
        const char* what;
        std::vector<std::string> ip;
        int status;
    } cases[] = {
        {"no routes, loopback down", {}, 0},
        {"local routes only", {"link set lo up"}, 0},
        {"IPv4 default route through loopback", {"link set lo up", "route add default dev lo"}, 1},
        {"IPv6 default route only", {"link set lo up", "route add ::/0 dev lo"}, 1},
        {"default route in a table no rule looks up", {"link set lo up", "route add default dev lo table 100"}, 0},
        {"default route in a table a policy rule looks up",
         {"link set lo up", "route add default dev lo table 100", "rule add from all lookup 100"},
         1},
        {"a VPN's two halves instead of a default route",
         {"link set lo up", "route add 0.0.0.0/1 dev lo", "route add 128.0.0.0/1 dev lo"},
         1},
        {"a route to a public address that is not a default route",
         {"link set lo up", "route add 1.0.0.0/8 dev lo"},
         1},
        {"default route over a link without a carrier",
         {"link add eth9 type veth peer name eth9p", "link set eth9 up", "addr add 10.9.0.1/24 dev eth9",
          "route add default dev eth9"},
         0},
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
        // Each case runs its ip commands in a fresh namespace and then the probe, with a limit of
        // 60; the probe's exit status must equal the expected status.
        auto probed = morvelt::testing::NetworkNamespace::run(c.ip, {REACHABILITY_PROBE}, 60);
        EXPECT_EQ(c.status, probed.status) << c.what << ": " << probed.output;
    }
}

} // namespace
