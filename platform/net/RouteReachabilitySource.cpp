#include "platform/net/RouteReachabilitySource.h"

#include "platform/foundation/FileManager.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace morvelt {

namespace {

// One dump of the routing table (IPv4 and IPv6) as raw netlink messages; empty when netlink fails.
std::string dumpRoutes()
{
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return {};
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_UNSPEC;
    std::string messages;
    if (::send(fd, &request, request.header.nlmsg_len, 0) >= 0) {
        char buffer[16384];
        for (bool done = false; !done;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, size_t(n)); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) done = true;
            }
            messages.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return messages;
}

} // namespace

std::vector<int> RouteReachabilitySource::defaultRouteInterfaces(const char* messages, size_t length)
{
    std::vector<int> interfaces;
    size_t remaining = length;
    for (auto* h = reinterpret_cast<const nlmsghdr*>(messages); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
        if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) continue;
        auto* route = static_cast<const rtmsg*>(NLMSG_DATA(h));
        if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) continue;
        int table = route->rtm_table;
        int outputInterface = 0;
        size_t attributesLength = RTM_PAYLOAD(h);
        for (auto* a = RTM_RTA(route); RTA_OK(a, attributesLength); a = RTA_NEXT(a, attributesLength)) {
            if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
                std::memcpy(&outputInterface, RTA_DATA(a), sizeof(int));
            if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(int))
                std::memcpy(&table, RTA_DATA(a), sizeof(int));
        }
        if (table == RT_TABLE_MAIN && outputInterface > 0) interfaces.push_back(outputInterface);
    }
    return interfaces;
}

bool RouteReachabilitySource::isMobileBroadband(const std::string& interfaceName)
{
    if (interfaceName.starts_with("ww")) return true;
    if (!FileManager::isSafeComponent(interfaceName)) return false;
    auto uevent = FileManager::readFile("/sys/class/net/" + interfaceName + "/uevent");
    return uevent && uevent->find("DEVTYPE=wwan\n") != std::string::npos;
}

int RouteReachabilitySource::statusFor(const std::vector<std::string>& names)
{
    int status = 0;
    for (auto& name : names) {
        if (!isMobileBroadband(name)) return 1;
        status = 2;
    }
    return status;
}

int RouteReachabilitySource::status()
{
    startWatching();
    std::string messages = dumpRoutes();
    std::vector<std::string> names;
    for (int index : defaultRouteInterfaces(messages.data(), messages.size())) {
        char name[IF_NAMESIZE] = {};
        if (::if_indextoname(unsigned(index), name)) names.emplace_back(name);
    }
    return statusFor(names);
}

void RouteReachabilitySource::startWatching()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_LINK;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        // Lives for the whole process, as the monitors that may need it do.
        std::thread([fd] {
            char buffer[8192];
            for (;;) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno != ENOBUFS) break;
                statusMayHaveChanged();
            }
            ::close(fd);
        }).detach();
    });
}

} // namespace morvelt
