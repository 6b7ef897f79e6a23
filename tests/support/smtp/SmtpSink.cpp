/*
 * Runs the test SMTP server. The constructor binds a loopback socket on a port the kernel chooses
 * and starts a thread whose serve loop accepts one client at a time and passes it to converse.
 * converse answers each command line until QUIT, a disconnect or shutdown. The thread and the
 * test's queries share messages_, commands_, held_, keepData_ and stopping_ under mutex_, and
 * gate_ lets hold and release stall a new connection before its greeting. A pipe wakes every
 * blocking poll when the destructor runs; because nothing reads it, it stays readable, so both
 * loops stop and the thread can be joined.
 */
#include "tests/support/smtp/SmtpSink.h"

#include <arpa/inet.h>
#include <cctype>
#include <fcntl.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace morvelt::testing {

namespace {

// Reads CRLF lines from a socket; stops (empty optional) when the peer closes or `wakeFd` is readable.
class LineReader {
public:
    // Neither descriptor is owned or closed here; bytes after the last CRLF stay in buffer_ for
    // the next call.
    LineReader(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
    bool next(std::string& line)
    {
        for (;;) {
            // A complete buffered line is returned before polling again, so lines that arrive in
            // one recv come out one call at a time: "EHLO x\r\nQUIT\r\n" yields "EHLO x", then
            // "QUIT".
            const size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            // Blocks with no timeout; a signal interruption retries, and any other poll error ends
            // reading.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            // The wake descriptor wins even when client data is also ready, so a busy client
            // cannot delay shutdown.
            if (fds[1].revents) return false;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero means the peer closed and a negative value an error; either ends the stream,
            // and a trailing partial line without CRLF is dropped.
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }

private:
    int fd_, wakeFd_;
    std::string buffer_;
};

// Appends CRLF and loops because send may write only part of the text; MSG_NOSIGNAL keeps a closed
// peer from raising SIGPIPE, and a failure just stops sending without reporting it.
void reply(int fd, const std::string& text)
{
    const std::string out = text + "\r\n";
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

// Only the line side is upper-cased, and the prefix is compared as given, so prefixes must be
// written in upper case; "mail from:<a>" matches "MAIL FROM:".
bool startsWith(const std::string& line, const char* prefix)
{
    const std::string p = prefix;
    if (line.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != p[i]) return false;
    return true;
}

// The address between "<" and ">".
std::string addressOf(const std::string& line)
{
    // "MAIL FROM:<a@b> SIZE=9" gives "a@b"; a line with no "<" gives an empty string.
    const size_t open = line.find('<'), close = line.rfind('>');
    return open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : std::string();
}

} // namespace

SmtpSink::SmtpSink(Mode mode, uint64_t sizeLimit) : mode_(mode), sizeLimit_(sizeLimit)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // the kernel picks a free port
    socklen_t length = sizeof address;
    // getsockname reads back the port the kernel assigned; any failing step throws before a thread
    // exists.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0)
        throw std::runtime_error("SmtpSink cannot listen");
    port_ = ntohs(address.sin_port);
    // Started last, after every descriptor and port_ are set, because serve uses them at once.
    thread_ = std::thread([this] { serve(); });
}

SmtpSink::~SmtpSink()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a connection waiting on gate_ sees it and returns instead of
        // greeting.
        stopping_ = true;
    }
    gate_.notify_all();
    (void)!::write(wakeFd_[1], "x", 1);
    // Joined before the descriptors are closed, so the thread never polls a closed descriptor.
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

// Returns a copy taken under the lock, so a test can read it while the server thread keeps
// appending.
std::vector<SmtpSink::Message> SmtpSink::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> SmtpSink::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

// Affects only connections that reach the gate afterwards; a conversation already past its
// greeting goes on.
void SmtpSink::hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

// The notify comes after the lock is released; the waiting predicate rechecks held_, so no wake-up
// is lost.
void SmtpSink::release()
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    gate_.notify_all();
}

// Read once at the start of each DATA, so a change takes effect from the next message.
void SmtpSink::setKeepData(bool keep)
{
    std::lock_guard lock(mutex_);
    keepData_ = keep;
}

// Connections are handled strictly one after another; a second client waits in the listen backlog
// of 4 until converse returns.
void SmtpSink::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        converse(fd);
        ::close(fd);
    }
}

// State is per connection: authenticated carries into each later MAIL, and message is rebuilt by
// MAIL and grows with each RCPT.
void SmtpSink::converse(int fd)
{
    LineReader reader(fd, wakeFd_[0]);
    Message message;
    bool authenticated = false;
    {
        std::unique_lock lock(mutex_);
        // While held_, the server waits here before the 220 greeting, so the client stays
        // connected but cannot send; stopping_ ends the wait.
        gate_.wait(lock, [this] { return !held_ || stopping_; });
        if (stopping_) return;
    }
    reply(fd, "220 sink ESMTP ready");
    std::string line;
    while (reader.next(line)) {
        {
            std::lock_guard lock(mutex_);
            // Only command lines pass here; the credentials line after 334 and the DATA body are
            // read by inner calls and are not logged.
            commands_.push_back(line);
        }
        if (startsWith(line, "EHLO")) {
            // With a limit of 1000 the reply is "250-sink", "250-AUTH PLAIN", "250-SIZE 1000",
            // then "250 8BITMIME", and only the last line uses a space.
            const std::string size = sizeLimit_ ? "250-SIZE " + std::to_string(sizeLimit_) + "\r\n" : "";
            reply(fd, "250-sink\r\n250-AUTH PLAIN\r\n" + size + "250 8BITMIME");
        } else if (startsWith(line, "HELO")) {
            reply(fd, "250 sink");
        } else if (startsWith(line, "AUTH PLAIN")) {
            // "AUTH PLAIN" is 10 characters, so a line of at most 11 carries no initial response;
            // either way the credentials are accepted without being checked.
            if (line.size() <= 11) { // the credentials come on the next line
                reply(fd, "334 ");
                if (!reader.next(line)) return;
            }
            authenticated = true;
            reply(fd, "235 2.7.0 Authentication successful");
        } else if (startsWith(line, "MAIL FROM:")) {
            // Starts a new message and drops the recipients of an earlier one; authenticated
            // records whether AUTH came first on this connection.
            message = Message{addressOf(line), {}, {}, 0, 0, authenticated};
            const size_t sizeAt = line.find(" SIZE=");
            if (sizeAt != std::string::npos)
                message.declaredSize = std::strtoull(line.c_str() + sizeAt + 6, nullptr, 10);
            if (sizeLimit_ && message.declaredSize > sizeLimit_) {
                reply(fd, "552 5.3.4 Message size exceeds fixed maximum message size");
                continue;
            }
            reply(fd, "250 2.1.0 Ok");
        } else if (startsWith(line, "RCPT TO:")) {
            // In this mode every RCPT is refused, so no recipient is ever recorded.
            if (mode_ == Mode::RefuseRecipient) {
                reply(fd, "550 5.1.1 Recipient refused");
                continue;
            }
            message.recipients.push_back(addressOf(line));
            reply(fd, "250 2.1.5 Ok");
        } else if (startsWith(line, "DATA")) {
            reply(fd, "354 End data with <CR><LF>.<CR><LF>");
            bool keep;
            {
                std::lock_guard lock(mutex_);
                keep = keepData_;
            }
            std::string data;
            uint64_t size = 0;
            // Reads up to the lone "." line; size counts each line after unstuffing plus its CRLF,
            // so "..x" adds 4. A disconnect here drops the message.
            for (;;) {
                if (!reader.next(line)) return;
                if (line == ".") break;
                const bool stuffed = line.rfind("..", 0) == 0;
                size += line.size() - (stuffed ? 1 : 0) + 2;
                if (keep) data += (stuffed ? line.substr(1) : line) + "\r\n";
            }
            // The whole body is read before refusing, so the client gets the reply after its final
            // ".".
            if (mode_ == Mode::RefuseData) {
                reply(fd, "554 5.7.1 Message refused");
                continue;
            }
            if (sizeLimit_ && size > sizeLimit_) {
                reply(fd, "552 5.3.4 Message size exceeds fixed maximum message size");
                continue;
            }
            // Only accepted messages are stored; with keepData_ false, data is empty but size
            // still counts the body.
            message.data = std::move(data);
            message.size = size;
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(message);
            }
            reply(fd, "250 2.0.0 Ok: queued");
        } else if (startsWith(line, "RSET") || startsWith(line, "NOOP")) {
            reply(fd, "250 2.0.0 Ok");
        } else if (startsWith(line, "QUIT")) {
            reply(fd, "221 2.0.0 Bye");
            // Returning lets serve close the socket and accept the next client.
            return;
        } else {
            reply(fd, "502 5.5.2 Command not recognised");
        }
    }
}

} // namespace morvelt::testing
