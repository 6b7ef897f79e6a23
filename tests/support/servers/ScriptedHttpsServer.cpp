/*
 * Implements a scripted HTTPS test server on OpenSSL. One thread accepts loopback connections and
 * starts a thread for each connection; that thread completes the TLS handshake, then reads,
 * records and answers requests one at a time. Each request's head is parsed into a RecordedRequest
 * and its body is read by Content-Length. The hang-up rule and then the script decide what goes
 * back. The mutex guards the recorded requests, the open sockets, the thread list and the hang-up
 * rule, all touched by several threads. The destructor shuts sockets down so blocked reads return
 * and every thread can be joined.
 */
#include "tests/support/servers/ScriptedHttpsServer.h"

#include "tests/support/servers/TestCertificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvelt::testing {

namespace {

// Reason phrase for the status line. A code not in the table, such as 418, gets the generic word
// "Status".
std::string reason(int code)
{
    static const std::map<int, std::string> reasons = {{100, "Continue"},
                                                       {200, "OK"},
                                                       {201, "Created"},
                                                       {204, "No Content"},
                                                       {206, "Partial Content"},
                                                       {207, "Multi-Status"},
                                                       {301, "Moved Permanently"},
                                                       {302, "Found"},
                                                       {303, "See Other"},
                                                       {307, "Temporary Redirect"},
                                                       {308, "Permanent Redirect"},
                                                       {400, "Bad Request"},
                                                       {401, "Unauthorized"},
                                                       {403, "Forbidden"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {409, "Conflict"},
                                                       {412, "Precondition Failed"},
                                                       {500, "Internal Server Error"},
                                                       {507, "Insufficient Storage"}};
    auto it = reasons.find(code);
    return it == reasons.end() ? "Status" : it->second;
}

// Strips trailing spaces and carriage returns and leading spaces, so "  text/xml \r" becomes
// "text/xml". Tabs are kept.
std::string trim(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Reads from the TLS stream until `buffer` holds `needed` bytes or the client goes away.
bool readUntil(SSL* ssl, std::string& buffer, const std::function<bool()>& enough)
{
    char chunk[16384];
    // `enough` is checked before each read, so bytes left in `buffer` by an earlier read can
    // satisfy it without touching the socket. A close or error returns false, keeping whatever was
    // read.
    while (!enough()) {
        int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
    }
    return true;
}

bool writeAll(SSL* ssl, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Writes at most 1 MiB at a time so the count fits SSL_write's int. A partial write leaves
        // the rest in `bytes` for the next round.
        int n = SSL_write(ssl, bytes.data(), int(std::min<size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    // Names compare without regard to case; when a name repeats, the first header wins.
    for (auto& [field, value] : headers)
        if (::strcasecmp(field.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

ScriptedReply ScriptedReply::status(int code, std::string body,
                                    std::vector<std::pair<std::string, std::string>> headers)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(code) + " " + reason(code) + "\r\n";
    for (auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
    // Content-Length always matches the body, and "Connection: close" is always added. serveOne
    // takes the close out again on a kept connection.
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return {std::move(bytes), std::nullopt};
}

ScriptedReply ScriptedReply::cutBody(std::string body, size_t promised)
{
    // For a body shorter than `promised`, say 10 bytes against 100, the client meets a close 90
    // bytes short.
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(promised) + "\r\nConnection: close\r\n\r\n" + body,
            std::nullopt};
}

ScriptedHttpsServer::ScriptedHttpsServer(Script script) :
    ScriptedHttpsServer(TestCertificates::shared().serverCertificate, TestCertificates::shared().serverKey,
                        std::move(script))
{
}

ScriptedHttpsServer::ScriptedHttpsServer(const std::string& certificateFile, const std::string& keyFile,
                                         Script script) :
    script_(std::move(script))
{
    // A client that hangs up must not kill the test process while an answer is being written.
    std::signal(SIGPIPE, SIG_IGN);
    // Aborting here stops the run at once, instead of leaving a server whose every handshake would
    // fail.
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        std::abort();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so the kernel picks a free port; getsockname reads back which
    // one it picked.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port_ = ntohs(address.sin_port);
    // Started last, once the context, socket and port are ready for it.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

ScriptedHttpsServer::~ScriptedHttpsServer()
{
    // Order matters. stopping_ is set before the listening socket is shut down, so the accept loop
    // treats the failing accept4 as its end. Only after that thread has been joined does threads_
    // stop growing and can be walked without the lock.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutting each open connection down makes its thread's blocked SSL_read or poll return,
        // so the joins finish even while a stalled reply waits on a silent client.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : threads_) thread.join();
    ::close(listenFd_);
    SSL_CTX_free(context_);
}

std::vector<RecordedRequest> ScriptedHttpsServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedHttpsServer::acceptLoop()
{
    for (;;) {
        // Failures that are not due to stopping just retry.
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        // A connection accepted just as the server stops is closed, not served.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Connections are numbered from 1 in the order they were accepted, and each recorded
        // request carries its connection's number.
        const size_t connection = ++connections_;
        openFds_.push_back(fd);
        threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void ScriptedHttpsServer::serve(int fd, size_t connection)
{
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, fd);
    std::string buffer;
    if (SSL_accept(ssl) == 1) {
        for (size_t onConnection = 1;; ++onConnection) {
            // Read again before each request, so keepAlive called while a connection is open
            // applies to its next request. A value of 0 or less means one request per connection.
            const double idle = idleSeconds_;
            if (!serveOne(ssl, buffer, connection, onConnection, idle > 0)) break;
            // Kept open: the next request, or the close of an idle connection.
            pollfd next{fd, POLLIN, 0};
            // Waits only when nothing is buffered, neither raw request bytes nor decrypted TLS
            // data, so a pipelined request goes straight on. poll returning 0 means the connection
            // was silent the whole time: keepAlive(1) closes it after 1000 ms without a byte.
            if (buffer.empty() && SSL_pending(ssl) == 0 && ::poll(&next, 1, int(idle * 1000)) == 0) {
                ++idleClosures_;
                SSL_shutdown(ssl);
                break;
            }
        }
    }
    SSL_free(ssl);
    // The fd leaves openFds_ under the lock before it is closed, so the destructor never shuts
    // down a number the system has already reused.
    std::lock_guard lock(mutex_);
    std::erase(openFds_, fd);
    ::close(fd);
}

bool ScriptedHttpsServer::serveOne(SSL* ssl, std::string& buffer, size_t connection, size_t onConnection, bool keep)
{
    size_t headerEnd = 0;
    // Sets headerEnd each time it is checked, so after the read it marks the blank line that ends
    // the head.
    auto headersRead = [&] { return (headerEnd = buffer.find("\r\n\r\n")) != std::string::npos; };
    if (!readUntil(ssl, buffer, headersRead)) return false;
    RecordedRequest request;
    request.connection = connection;
    request.onConnection = onConnection;
    std::string head = buffer.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t space1 = requestLine.find(' ');
    size_t space2 = requestLine.rfind(' ');
    request.method = requestLine.substr(0, space1);
    // The target is the text between the first and the last space: "/a%20b?x=1" in "GET /a%20b?x=1
    // HTTP/1.1".
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // Steps from one CRLF to the next, starting at the one that ends the request line. A line
    // without a colon is dropped.
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        at = next;
    }
    // A missing or unparsable Content-Length counts as 0, so the request is taken to have no body.
    size_t contentLength = std::strtoull(request.header("Content-Length").value_or("0").c_str(), nullptr, 10);
    HangUp hangUp = HangUp::No;
    {
        std::lock_guard lock(mutex_);
        // Read under the lock because hangUpOn may replace the rule from the test thread while
        // requests are served.
        if (hangUpOn_) hangUp = hangUpOn_(request);
    }
    size_t bodyStart = headerEnd + 4;
    if (hangUp == HangUp::BeforeBody || hangUp == HangUp::MidBody) {
        // Mid-body reads up to 64 KiB of the body before the reset, or all of it when it is
        // smaller; before-body reads none. The body is never stored, so such a request is recorded
        // without one.
        const size_t part = hangUp == HangUp::MidBody ? std::min<size_t>(contentLength, 64 * 1024) : 0;
        readUntil(ssl, buffer, [&] { return buffer.size() - bodyStart >= part; });
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        // A linger time of zero makes the coming close send a reset instead of an orderly close,
        // and no TLS close is sent.
        const linger reset{1, 0};
        ::setsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return false;
    }
    bool ok = true;
    // A server that hangs up after the body says nothing before it either.
    if (contentLength > 0 && request.header("Expect") && hangUp == HangUp::No)
        ok = writeAll(ssl, "HTTP/1.1 100 Continue\r\n\r\n");
    ok = ok && readUntil(ssl, buffer, [&] { return buffer.size() - bodyStart >= contentLength; });
    request.body = buffer.substr(bodyStart, contentLength);
    // Only this request's bytes leave the buffer. Anything after them, such as the start of a
    // pipelined request, stays for the next call.
    buffer.erase(0, std::min(buffer.size(), bodyStart + contentLength));
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    // The request is recorded even when the body read failed or the server hangs up after it, so a
    // test sees what arrived.
    if (!ok || hangUp == HangUp::AfterBody) return false;
    ScriptedReply reply = script_(request);
    std::string bytes = reply.bytes;
    if (keep && !reply.stallAfter) {
        static constexpr std::string_view closing = "Connection: close\r\n";
        // Only a "Connection: close" inside the head is removed; the same text in a body is left
        // alone.
        if (auto at = bytes.find(closing); at != std::string::npos && at < bytes.find("\r\n\r\n"))
            bytes.erase(at, closing.size());
    }
    std::string_view sent = bytes;
    // With stallAfter set to 5, only the first 5 bytes of the reply go out.
    if (reply.stallAfter) sent = sent.substr(0, *reply.stallAfter);
    const bool written = writeAll(ssl, sent);
    if (written && reply.stallAfter) {
        // Silent until the client leaves or the server stops.
        std::string ignored;
        // The predicate never holds, so this returns only when the client closes or the destructor
        // shuts the socket down.
        readUntil(ssl, ignored, [] { return false; });
        return false;
    }
    // The connection stays open only when keeping is on, the write succeeded and the reply no
    // longer contains "Connection: close" after the edit above.
    if (written && keep && bytes.find("Connection: close") == std::string::npos) return true;
    SSL_shutdown(ssl);
    return false;
}

} // namespace morvelt::testing
