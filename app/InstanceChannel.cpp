#include "app/InstanceChannel.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvelt {

namespace {

// How long either side waits for the other before it gives up, in milliseconds.
constexpr int peerTimeoutMs = 5000;
// The most a new instance may send (paths and URLs).
constexpr size_t maxMessageBytes = 1 << 20;

Error systemError(const std::string& what)
{
    return Error{what + ": " + std::strerror(errno), errno};
}

Result<sockaddr_un> addressFor(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return Error{"socket path too long: " + path, ENAMETOOLONG};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool waitFor(int fd, short events)
{
    pollfd p{fd, events, 0};
    int ready;
    do ready = ::poll(&p, 1, peerTimeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        if (!waitFor(fd, POLLOUT)) return false;
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string InstanceChannel::socketPath(const std::string& home)
{
    return Path::stringByAppendingPathComponent(Path::stringByAppendingPathComponent(home, "tmp/instance"),
                                                "morvelt.socket");
}

Result<bool> InstanceChannel::send(const std::string& path, const std::vector<std::string>& messages)
{
    auto address = addressFor(path);
    if (!address) return address.error();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return systemError("socket");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == ECONNREFUSED) {
            // Nobody listens: what is left is stale.
            ::unlink(path.c_str());
            return false;
        }
        if (error == ENOENT) return false;
        errno = error;
        return systemError("connect " + path);
    }
    std::string data;
    for (auto& message : messages) data += message + '\0';
    bool sent = writeAll(fd, data) && ::shutdown(fd, SHUT_WR) == 0;
    // The instance answers one byte once it has taken the messages.
    char ack = 0;
    sent = sent && waitFor(fd, POLLIN) && ::recv(fd, &ack, 1, 0) == 1 && ack == '\n';
    ::close(fd);
    if (!sent) return Error{"the running instance did not take the arguments", EPROTO};
    return true;
}

Result<std::unique_ptr<InstanceChannel>> InstanceChannel::listen(const std::string& path, Handler handler)
{
    auto address = addressFor(path);
    if (!address) return address.error();
    const std::string folder = Path::stringByDeletingLastPathComponent(path);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return systemError("mkdir " + folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return Error{"the socket folder is not the user's own: " + folder, EPERM};
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return systemError("chmod " + folder);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return systemError("socket");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        auto error = systemError("bind " + path);
        ::close(fd);
        return error;
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        auto error = systemError("listen " + path);
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        auto error = systemError("pipe");
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(fd, stopPipe, path, std::move(handler)));
}

InstanceChannel::InstanceChannel(int socket, int stopPipe[2], std::string path, Handler handler) :
    socket_(socket),
    stopRead_(stopPipe[0]),
    stopWrite_(stopPipe[1]),
    path_(std::move(path)),
    handler_(std::move(handler))
{
    thread_ = std::thread([this] { serve(); });
}

InstanceChannel::~InstanceChannel()
{
    char stop = 1;
    (void)!::write(stopWrite_, &stop, 1);
    if (thread_.joinable()) thread_.join();
    ::close(socket_);
    ::close(stopRead_);
    ::close(stopWrite_);
    ::unlink(path_.c_str());
}

void InstanceChannel::serve()
{
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serveConnection(connection);
        ::close(connection);
    }
}

void InstanceChannel::serveConnection(int connection)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        Log::line("InstanceChannel", "Refused a connection of another user");
        return;
    }
    std::string data;
    char buffer[4096];
    for (;;) {
        if (!waitFor(connection, POLLIN)) return;
        ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) break;
        data.append(buffer, size_t(n));
        if (data.size() > maxMessageBytes) {
            Log::line("InstanceChannel", "Refused an oversized message");
            return;
        }
    }
    std::vector<std::string> messages;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        messages.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    mainQueue().async([handler = handler_, messages = std::move(messages)]() mutable { handler(std::move(messages)); });
    (void)writeAll(connection, "\n");
}

} // namespace morvelt
