#pragma once

#include "platform/net/Reachability.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// The connection status as the kernel routes: it is asked over rtnetlink which route it would take to
// a public address, IPv4 and IPv6 (an RTM_GETROUTE with a destination, as `ip route get` does; nothing
// is sent), so that policy rules, VPNs' half routes and every table count. A route counts when its
// device is up with a carrier. Through mobile broadband alone: 2; any other: 1; none: 0. A watcher
// thread, started with the first request for the status, listens for route, rule and link changes.
class RouteReachabilitySource final : public ReachabilitySource {
public:
    int status() override;

    // The addresses whose routes are asked for.
    static constexpr const char* publicIPv4 = "1.1.1.1";
    static constexpr const char* publicIPv6 = "2606:4700:4700::1111";

    // The output interface of the kernel's answer to a route request: an RTM_NEWROUTE of a unicast
    // route; none for an error, a route of another type (unreachable, blackhole, prohibit) or a cut one.
    static std::optional<int> routeInterface(const char* answer, size_t length);
    // Whether the named interface is mobile broadband (its kernel device type is "wwan", or its name
    // begins with "ww").
    static bool isMobileBroadband(const std::string& interfaceName);
    // The status for the interfaces that routes go out through (each up with a carrier).
    static int statusFor(const std::vector<std::string>& routeInterfaceNames);

private:
    static void startWatching();
};

} // namespace morvelt
