/*
 * Works out the connection status by asking the kernel which route it would use to a public IPv4
 * and IPv6 address. askRoute sends one RTM_GETROUTE on a fresh rtnetlink socket and returns the
 * first reply with its sequence number. routeInterface takes the output interface of a unicast
 * route from that reply, and the interface counts only when it is up with a carrier. statusFor
 * turns the counted names into 0, 1 or 2. The first status call also starts a detached thread that
 * listens to route, rule and link groups and posts a change hint for every message.
 */
#include "platform/net/RouteReachabilitySource.h"

#include "platform/foundation/FileManager.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace morvelt {

namespace {

// A netlink socket of one request, closed with the object.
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

// The kernel's answer to "which route would a packet to `address` take?" (one netlink message);
// empty when netlink fails.
std::string askRoute(int family, const char* address)
{
    NetlinkSocket socket;
    if (socket.fd() < 0) return {};
    timeval timeout{2, 0}; // the kernel answers at once; this only bounds a broken socket
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    constexpr uint32_t sequence = 1;
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[RTA_SPACE(sizeof(in6_addr))];
    } request{};
    const size_t addressLength = family == AF_INET ? sizeof(in_addr) : sizeof(in6_addr);
    // The length covers only this family's destination attribute, so for IPv4 the unused tail of
    // the IPv6-sized buffer is not sent.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg) + RTA_SPACE(addressLength));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = uint8_t(family);
    // A full-length prefix (32 or 128 bits) asks for the route to this one address.
    request.route.rtm_dst_len = uint8_t(addressLength * 8);
    auto* destination = reinterpret_cast<rtattr*>(request.attributes);
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(addressLength);
    // A text that does not parse as an address of this family gives an empty answer, which
    // routeInterface rejects.
    if (::inet_pton(family, address, RTA_DATA(destination)) != 1) return {};
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return {};
    std::vector<nlmsghdr> buffer(8192 / sizeof(nlmsghdr)); // nlmsghdr elements keep the message aligned
    for (;;) {
        ssize_t received = ::recv(socket.fd(), buffer.data(), buffer.size() * sizeof(nlmsghdr), 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return {};
        // A cut reply or one with another sequence is skipped; the two-second receive time-out
        // ends the wait.
        if (!NLMSG_OK(buffer.data(), size_t(received)) || buffer[0].nlmsg_seq != sequence) continue;
        return std::string(reinterpret_cast<const char*>(buffer.data()), size_t(received));
    }
}

// Whether the named interface is up and has a carrier (a link without one keeps its routes).
bool isUpWithCarrier(const std::string& name)
{
    NetlinkSocket socket; // any socket serves the ioctl
    ifreq request{};
    // A name that would not fit with its terminator is refused; the zeroed request supplies the
    // terminator.
    if (name.size() >= sizeof request.ifr_name || socket.fd() < 0) return false;
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    if (::ioctl(socket.fd(), SIOCGIFFLAGS, &request) != 0) return false;
    return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

} // namespace

std::optional<int> RouteReachabilitySource::routeInterface(const char* answer, size_t length)
{
    auto* h = reinterpret_cast<const nlmsghdr*>(answer);
    // An error reply (NLMSG_ERROR) fails the type check, and a message shorter than an rtmsg is
    // refused before its fields are read.
    if (!NLMSG_OK(h, length) || h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return std::nullopt;
    auto* route = static_cast<const rtmsg*>(NLMSG_DATA(h));
    if (route->rtm_type != RTN_UNICAST) return std::nullopt;
    size_t attributesLength = RTM_PAYLOAD(h);
    // RTA_OK stops the walk at an attribute that runs past the payload.
    for (auto* a = RTM_RTA(route); RTA_OK(a, attributesLength); a = RTA_NEXT(a, attributesLength)) {
        if (a->rta_type != RTA_OIF || RTA_PAYLOAD(a) < sizeof(int)) continue;
        int outputInterface = 0;
        std::memcpy(&outputInterface, RTA_DATA(a), sizeof(int));
        // Index 0 names no interface; the first positive RTA_OIF is returned.
        if (outputInterface > 0) return outputInterface;
    }
    return std::nullopt;
}

bool RouteReachabilitySource::isMobileBroadband(const std::string& interfaceName)
{
    if (interfaceName.starts_with("ww")) return true;
    // A name that isSafeComponent rejects is not read from sysfs and counts as not mobile.
    if (!FileManager::isSafeComponent(interfaceName)) return false;
    auto uevent = FileManager::readFile("/sys/class/net/" + interfaceName + "/uevent");
    // Matched with its newline, so a longer device type that starts with "wwan" does not count.
    return uevent && uevent->find("DEVTYPE=wwan\n") != std::string::npos;
}

int RouteReachabilitySource::statusFor(const std::vector<std::string>& names)
{
    int status = 0;
    for (auto& name : names) {
        // Any non-mobile interface gives 1 at once; only mobile ones give 2; no names give 0. E.g.
        // {"wwan0"} gives 2, and {"wwan0", "eth0"} gives 1 when eth0's uevent has no wwan type.
        if (!isMobileBroadband(name)) return 1;
        status = 2;
    }
    return status;
}

int RouteReachabilitySource::status()
{
    // Change hints exist only after some status was read, since this is what starts the watcher.
    startWatching();
    std::vector<std::string> names;
    for (auto [family, address] : {std::pair{AF_INET, publicIPv4}, std::pair{AF_INET6, publicIPv6}}) {
        const std::string answer = askRoute(family, address);
        const auto index = routeInterface(answer.data(), answer.size());
        char name[IF_NAMESIZE] = {};
        // An unknown index, or an interface that is down or without a carrier, adds nothing; the
        // same name may be added by both families without changing the result.
        if (index && ::if_indextoname(unsigned(*index), name) && isUpWithCarrier(name)) names.emplace_back(name);
    }
    return statusFor(names);
}

void RouteReachabilitySource::startWatching()
{
    static std::once_flag once;
    // Only the first call tries; if the socket or bind fails there is no watcher for the rest of
    // the process.
    std::call_once(once, [] {
        int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        // The rule groups are given as legacy mask bits: group n sits at bit n-1.
        address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_LINK | (1u << (RTNLGRP_IPV4_RULE - 1)) |
            (1u << (RTNLGRP_IPV6_RULE - 1));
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
                // ENOBUFS means messages were dropped on overflow; the loop goes on and still
                // posts a hint, since something changed.
                if (n < 0 && errno != ENOBUFS) break;
                // The contents are never parsed: every message makes the monitors read the status
                // again.
                statusMayHaveChanged();
            }
            ::close(fd);
        }).detach();
    });
}

} // namespace morvelt
