#pragma once

#include "platform/net/Reachability.h"

#include <cstddef>
#include <string>
#include <vector>

namespace morvelt {

// The connection status from the kernel's routing table over rtnetlink: a default route through a
// mobile broadband interface alone gives 2, any other default route 1, none 0. A watcher thread,
// started with the first request for the status, listens for route and link changes.
class RouteReachabilitySource final : public ReachabilitySource {
public:
    int status() override;

    // The output interfaces of the default routes in an RTM_NEWROUTE dump (one or more netlink
    // messages), each next hop's for a multipath route; only unicast routes of the main table count.
    static std::vector<int> defaultRouteInterfaces(const char* messages, size_t length);
    // Whether the named interface is mobile broadband (its kernel device type is "wwan", or its name
    // begins with "ww").
    static bool isMobileBroadband(const std::string& interfaceName);
    static int statusFor(const std::vector<std::string>& defaultRouteInterfaceNames);

private:
    static void startWatching();
};

} // namespace morvelt
