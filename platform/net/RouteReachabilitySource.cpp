#include "platform/net/RouteReachabilitySource.h"

#include "platform/foundation/FileManager.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace morvelt {

namespace {

// The netlink socket of one routing-table dump, closed with the object.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// One whole dump of the routing table (IPv4 and IPv6) as the kernel's RTM_NEWROUTE messages, one after
// another; empty when netlink fails or the kernel answers an error. The kernel sends a dump in as many
// datagrams as it needs, each read whole at its own size, until NLMSG_DONE.
std::string dumpRoutes()
{
    NetlinkSocket socket;
    if (socket.fd() < 0) return {};
    timeval timeout{2, 0}; // the kernel answers at once; this only bounds a broken socket
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    constexpr uint32_t sequence = 1;
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return {};
    std::string messages;
    std::vector<nlmsghdr> buffer; // nlmsghdr elements keep the messages aligned
    for (;;) {
        ssize_t size = ::recv(socket.fd(), nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) return {};
        buffer.resize(size_t(size) / sizeof(nlmsghdr) + 1);
        ssize_t received = ::recv(socket.fd(), buffer.data(), buffer.size() * sizeof(nlmsghdr), 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return {};
        size_t remaining = size_t(received);
        for (auto* h = buffer.data(); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
            if (h->nlmsg_seq != sequence) continue;
            if (h->nlmsg_type == NLMSG_DONE) return messages;
            if (h->nlmsg_type == NLMSG_ERROR) return {};
            messages.append(reinterpret_cast<const char*>(h), std::min<size_t>(NLMSG_ALIGN(h->nlmsg_len), remaining));
        }
    }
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
        // A route has one output interface (RTA_OIF) or, with several next hops, one per hop.
        std::vector<int> outputInterfaces;
        size_t attributesLength = RTM_PAYLOAD(h);
        for (auto* a = RTM_RTA(route); RTA_OK(a, attributesLength); a = RTA_NEXT(a, attributesLength)) {
            if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) {
                int outputInterface = 0;
                std::memcpy(&outputInterface, RTA_DATA(a), sizeof(int));
                outputInterfaces.push_back(outputInterface);
            }
            if (a->rta_type == RTA_MULTIPATH) {
                size_t hopsLength = RTA_PAYLOAD(a);
                for (auto* hop = static_cast<const rtnexthop*>(RTA_DATA(a)); RTNH_OK(hop, hopsLength);) {
                    outputInterfaces.push_back(hop->rtnh_ifindex);
                    const size_t step = RTNH_ALIGN(hop->rtnh_len);
                    if (step >= hopsLength) break;
                    hopsLength -= step;
                    hop = RTNH_NEXT(hop);
                }
            }
            if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(int))
                std::memcpy(&table, RTA_DATA(a), sizeof(int));
        }
        if (table != RT_TABLE_MAIN) continue;
        for (int outputInterface : outputInterfaces)
            if (outputInterface > 0) interfaces.push_back(outputInterface);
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
