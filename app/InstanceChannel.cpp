#include "app/InstanceChannel.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvelt {

namespace {

using Clock = InstanceChannel::Clock;

// The most a new instance may send (paths and URLs).
constexpr size_t maxMessageBytes = 1 << 20;
// How long the instance serves one connection: longer than a new instance tries, so that the instance
// never drops a connection whose sender may still confirm.
constexpr auto connectionBound = 2 * InstanceChannel::handOverBound;
// Connections served at once; one more drops the oldest.
constexpr size_t maxConnections = 32;
// The instance's answer once it has the messages, and the new instance's confirmation.
constexpr char haveThem = '?';
constexpr char confirmed = '!';
// The socket's name: a digest of the container's real path (32 hexadecimal digits), then this.
constexpr std::string_view socketSuffix = ".socket";
constexpr size_t digestDigits = 32;

Error systemError(const std::string& what, int code = errno)
{
    return Error{what + ": " + std::strerror(code), code};
}

Error notTaken()
{
    return Error{"the running instance did not take the arguments", ETIMEDOUT};
}

Result<sockaddr_un> addressFor(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return Error{"socket path too long: " + path, ENAMETOOLONG};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The folder of the sockets: the user's runtime folder where a socket's path fits in it, else one in
// /tmp named for the user.
std::string socketFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder = Path::stringByAppendingPathComponent(runtime, "morvelt");
        if (folder.size() + 1 + digestDigits + socketSuffix.size() < sizeof(sockaddr_un::sun_path)) return folder;
    }
    return "/tmp/morvelt-" + std::to_string(::getuid());
}

std::string digestOf(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length && out.size() < digestDigits; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The socket's path without its suffix; the lock file shares it.
std::string basePathFor(const std::string& home)
{
    char resolved[PATH_MAX];
    const std::string real = ::realpath(home.c_str(), resolved) ? std::string(resolved) : home;
    return socketFolder() + "/" + digestOf(real);
}

// Makes the socket folder when missing and checks that it is a real folder of the user's that no one
// else may enter.
Result<void> prepareFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return systemError("mkdir " + folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return Error{"the socket folder is not the user's own: " + folder, EPERM};
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return systemError("chmod " + folder);
    return {};
}

// Waits for `events` on `fd` until `deadline`.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool writeAll(int fd, const std::string& data, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < data.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// One connection the instance serves: it reads "<length>\n<messages>", answers that it has them, and
// delivers them when the confirmation comes.
struct Peer {
    FileDescriptor fd;
    Clock::time_point deadline;
    std::string data;
    bool answered = false;
    std::vector<std::string> messages;
};

std::vector<std::string> splitMessages(const std::string& payload)
{
    std::vector<std::string> messages;
    for (size_t start = 0; start < payload.size();) {
        size_t end = payload.find('\0', start);
        if (end == std::string::npos) end = payload.size();
        messages.push_back(payload.substr(start, end - start));
        start = end + 1;
    }
    return messages;
}

// Takes what `peer` sent. Answers whether the connection stays; a complete request is answered, and a
// confirmed one handed to `deliver`.
bool takeInput(Peer& peer, const std::function<void(std::vector<std::string>)>& deliver)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(peer.fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) return false; // the sender went away: without a confirmation nothing is delivered
        if (peer.answered) {
            if (n == 1 && buffer[0] == confirmed) deliver(std::move(peer.messages));
            return false;
        }
        peer.data.append(buffer, size_t(n));
        const size_t newline = peer.data.find('\n');
        if (newline == std::string::npos) {
            if (peer.data.size() > 16) return false;
            continue;
        }
        const std::string header = peer.data.substr(0, newline);
        if (header.empty() || header.size() > 8 ||
            !std::all_of(header.begin(), header.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        const size_t length = std::stoul(header);
        if (length > maxMessageBytes || peer.data.size() > newline + 1 + length) return false;
        if (peer.data.size() < newline + 1 + length) continue;
        peer.messages = splitMessages(peer.data.substr(newline + 1));
        peer.data.clear();
        if (::send(peer.fd.get(), &haveThem, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return false;
        peer.answered = true;
    }
}

} // namespace

std::string InstanceChannel::socketPath(const std::string& home)
{
    return basePathFor(home) + std::string(socketSuffix);
}

Result<std::unique_ptr<InstanceChannel>> InstanceChannel::claim(const std::string& home)
{
    const std::string base = basePathFor(home);
    if (auto prepared = prepareFolder(Path::stringByDeletingLastPathComponent(base)); !prepared)
        return prepared.error();
    const std::string lockPath = base + ".lock";
    // The instance removes its lock file when it ends: a lock taken on a file that is no longer (or not
    // yet again) the one at that path elects nobody, and is taken anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock.valid()) return systemError("open " + lockPath);
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return std::unique_ptr<InstanceChannel>();
            return systemError("lock " + lockPath);
        }
        struct stat held {
        }, named{};
        if (::fstat(lock.get(), &held) != 0) return systemError("stat " + lockPath);
        if (::lstat(lockPath.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(lock), base));
    }
    return Error{"the lock " + lockPath + " keeps changing", EAGAIN};
}

InstanceChannel::InstanceChannel(FileDescriptor lock, const std::string& base) :
    lock_(std::move(lock)),
    lockPath_(base + ".lock"),
    path_(base + std::string(socketSuffix))
{
}

Result<void> InstanceChannel::listen(Handler handler)
{
    if (socket_.valid()) return Error{"already listening", EINVAL};
    auto address = addressFor(path_);
    if (!address) return address.error();
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return systemError("socket");
    // This process holds the lock: a socket there is what a crashed instance left.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return systemError("unlink " + path_);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return systemError("bind " + path_);
    if (::chmod(path_.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0) {
        auto error = systemError("listen " + path_);
        ::unlink(path_.c_str());
        return error;
    }
    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        auto error = systemError("pipe");
        ::unlink(path_.c_str());
        return error;
    }
    stopRead_.reset(stopPipe[0]);
    stopWrite_.reset(stopPipe[1]);
    socket_ = std::move(fd);
    handler_ = std::move(handler);
    thread_ = std::thread([this] { serve(); });
    return {};
}

InstanceChannel::~InstanceChannel()
{
    if (thread_.joinable()) {
        char stop = 1;
        (void)!::write(stopWrite_.get(), &stop, 1);
        thread_.join();
    }
    // Both removed while the lock is held, so that neither is the next instance's.
    if (socket_.valid()) ::unlink(path_.c_str());
    ::unlink(lockPath_.c_str());
}

Result<bool> InstanceChannel::send(const std::string& path, const std::vector<std::string>& messages,
                                   Clock::time_point deadline)
{
    auto address = addressFor(path);
    if (!address) return address.error();
    std::string payload;
    for (const auto& message : messages) payload += message + '\0';
    if (payload.size() > maxMessageBytes) return Error{"too much to hand to the running instance", E2BIG};
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return systemError("socket");
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        if (errno == EINTR) continue;
        if (errno == ECONNREFUSED || errno == ENOENT) return false;
        if (errno != EAGAIN) return systemError("connect " + path);
        // The instance's queue of new connections is full: again shortly, within the bound.
        if (Clock::now() >= deadline) return notTaken();
        ::poll(nullptr, 0, 10);
    }
    char answer = 0;
    if (!writeAll(fd.get(), std::to_string(payload.size()) + "\n" + payload, deadline) ||
        !waitFor(fd.get(), POLLIN, deadline) || ::recv(fd.get(), &answer, 1, 0) != 1 || answer != haveThem)
        return notTaken();
    // The confirmation delivers; past the deadline this side gives up instead, having delivered nothing.
    if (Clock::now() >= deadline || ::send(fd.get(), &confirmed, 1, MSG_NOSIGNAL) != 1) return notTaken();
    return true;
}

void InstanceChannel::serve()
{
    std::vector<Peer> peers;
    auto deliver = [this](std::vector<std::string> messages) {
        mainQueue().async(
            [handler = handler_, messages = std::move(messages)]() mutable { handler(std::move(messages)); });
    };
    for (;;) {
        std::vector<pollfd> fds{{socket_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
        int timeout = -1;
        const auto now = Clock::now();
        for (const Peer& peer : peers) {
            fds.push_back({peer.fd.get(), POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now).count();
            timeout = int(std::clamp<long long>(left, 0, timeout < 0 ? INT_MAX : timeout));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            Log::line("InstanceChannel", std::string("Stopped listening: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;

        // Each connection on its own: one that trickles or stalls holds no other, and goes at its bound.
        std::vector<bool> keep(peers.size(), true);
        const auto after = Clock::now();
        for (size_t i = 0; i < peers.size(); ++i) {
            if (fds[2 + i].revents) keep[i] = takeInput(peers[i], deliver);
            if (keep[i] && after >= peers[i].deadline) {
                Log::line("InstanceChannel", "Dropped a connection that did not finish in time");
                keep[i] = false;
            }
        }
        for (size_t i = peers.size(); i-- > 0;)
            if (!keep[i]) peers.erase(peers.begin() + long(i));

        if (!(fds[0].revents & POLLIN)) continue;
        for (;;) {
            FileDescriptor connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!connection.valid()) break;
            ucred peer{};
            socklen_t length = sizeof(peer);
            if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != ::getuid()) {
                Log::line("InstanceChannel", "Refused a connection of another user");
                continue;
            }
            if (peers.size() >= maxConnections) {
                Log::line("InstanceChannel", "Dropped the oldest of too many connections");
                peers.erase(peers.begin());
            }
            peers.push_back(Peer{std::move(connection), after + connectionBound, {}, false, {}});
        }
    }
}

} // namespace morvelt
