#include "platform/net/OAuthLoopback.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/OAuth2.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr size_t maximumRequestBytes = 16 * 1024;
// The head must arrive within this many milliseconds of starting to read; a slower client gets no
// answer and the listener waits for the next connection.
constexpr int requestTimeoutMs = 5000;

// Retries after a signal; any other failure or zero return gives up, since the connection is
// closed right after. MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE.
void sendAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += size_t(n);
    }
}

void answer(int fd, int status, const std::string& reason, const std::string& page)
{
    sendAll(fd,
            "HTTP/1.1 " + std::to_string(status) + " " + reason +
                "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
}

// Equal texts, compared in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b)
{
    // A length mismatch returns at once; only equal-length contents are compared in constant time,
    // e.g. "ab" against "ac" leaves diff at 0x01.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

std::shared_ptr<OAuthLoopback> OAuthLoopback::create(uint16_t port, std::string expectedState, Handler handler,
                                                     double lifetime)
{
    // The constructor is private, so make_shared cannot reach it; owning the object by shared_ptr
    // from the start is what lets serve use weak_from_this.
    std::shared_ptr<OAuthLoopback> loopback(new OAuthLoopback(std::move(expectedState), std::move(handler)));
    std::weak_ptr<OAuthLoopback> weak = loopback;
    if (!loopback->listen(port)) {
        // Reported on a later turn rather than from inside create, so the caller already holds the
        // returned pointer when the handler runs.
        mainQueue().async([weak] {
            if (auto self = weak.lock()) self->finish(Result::of(Result::Kind::ListenFailed));
        });
        return loopback;
    }
    loopback->lifetimeTimer_ = RunLoop::main().scheduleTimer(lifetime, [weak] {
        if (auto self = weak.lock()) self->finish(Result::of(Result::Kind::TimedOut));
    });
    // The thread gets a raw pointer so it does not keep the object alive; stopThread joins it
    // before the members it uses go away.
    loopback->thread_ = std::thread([raw = loopback.get()] { raw->serve(); });
    return loopback;
}

OAuthLoopback::OAuthLoopback(std::string expectedState, Handler handler) :
    expectedState_(std::move(expectedState)),
    handler_(std::move(handler))
{
}

// Dropping the last pointer without cancel stops the timer and thread but calls no handler and
// leaves the state unconsumed.
OAuthLoopback::~OAuthLoopback()
{
    if (lifetimeTimer_) lifetimeTimer_->invalidate();
    stopThread();
}

std::string OAuthLoopback::redirectURI(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool OAuthLoopback::listen(uint16_t port)
{
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // With port 0 the kernel picks a free port; getsockname reads it back so port() and
    // redirectURI name the real one.
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

void OAuthLoopback::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // A readable wake pipe means finish or the destructor is stopping the thread.
        if (ready < 0 || fds[1].revents) return;
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::optional<std::string> query = takeRequest(client);
        ::close(client);
        // A request that did not match was already answered with 400; the loop waits for the next
        // connection.
        if (!query) continue;
        QueryPairs pairs = OAuth2::parsePairs(*query);
        Result result;
        // A code wins over an error when both are present; neither gives Error with empty texts.
        if (auto code = OAuth2::value(pairs, "code")) {
            result.kind = Result::Kind::Code;
            result.code = *code;
        } else {
            result.kind = Result::Kind::Error;
            result.error = OAuth2::value(pairs, "error").value_or("");
            result.errorDescription = OAuth2::value(pairs, "error_description").value_or("");
        }
        std::weak_ptr<OAuthLoopback> weak = weak_from_this();
        // The result is copied into the task; the thread then returns, and finish's stopThread
        // joins it.
        mainQueue().async([weak, result] {
            if (auto self = weak.lock()) self->finish(result);
        });
        return;
    }
}

std::optional<std::string> OAuthLoopback::takeRequest(int fd)
{
    std::string request;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(requestTimeoutMs);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < maximumRequestBytes) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // No time left, a poll time-out or failure, or a wake-up ends the read with no answer
        // sent.
        if (left.count() <= 0 || ::poll(fds, 2, int(left.count())) <= 0 || fds[1].revents) return std::nullopt;
        char buffer[2048];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
    std::string_view line(request);
    line = line.substr(0, line.find("\r\n"));
    std::optional<std::string> query;
    // Only the request line is parsed, e.g. "GET /cb?state=s&code=c HTTP/1.1" gives the query
    // "state=s&code=c"; the path is not looked at.
    if (line.starts_with("GET ")) {
        std::string_view target = line.substr(4);
        target = target.substr(0, target.find(' '));
        auto question = target.find('?');
        if (question != std::string_view::npos) {
            std::string text(target.substr(question + 1));
            if (sameSecret(OAuth2::value(OAuth2::parsePairs(text), "state").value_or(""), expectedState_)) query = text;
        }
    }
    if (!query) {
        answer(fd, 400, "Bad Request",
               "<!doctype html><title>Morvelt</title><p>This is not the sign-in you started.</p>");
        return std::nullopt;
    }
    // Answered before the result is handed on, so the browser gets its page even while the main
    // thread is busy.
    answer(fd, 200, "OK", "<!doctype html><title>Morvelt</title><p>You can close this page and return to Morvelt.</p>");
    return query;
}

void OAuthLoopback::finish(Result result)
{
    // The result, the timer, cancel and a failed listen can all reach finish; only the first
    // counts.
    if (finished_) return;
    finished_ = true;
    // The state was for this one return: once the listener ends, nothing else may take it.
    (void)OAuth2::consumeState(expectedState_);
    if (lifetimeTimer_) lifetimeTimer_->invalidate();
    stopThread();
    // The handler may drop the last outside reference; this keeps the object alive until finish
    // returns.
    auto keepAlive = shared_from_this();
    Handler handler = std::move(handler_);
    // A moved-from std::function is left unspecified, so it is cleared; a cancel from inside the
    // handler then finds finished_ set.
    handler_ = nullptr;
    if (handler) handler(result);
}

void OAuthLoopback::cancel()
{
    finish(Result::of(Result::Kind::Cancelled));
}

void OAuthLoopback::stopThread()
{
    // A failed write still leaves the pipe readable when it is full, which is all that is needed.
    if (wakeFds_[1] >= 0) {
        char wake = 1;
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &wake, 1);
    }
    if (thread_.joinable()) thread_.join();
    // Closed only after the join, so the thread never polls a closed descriptor; resetting to -1
    // lets finish and the destructor both call this.
    for (int* fd : {&listenFd_, &wakeFds_[0], &wakeFds_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

} // namespace morvelt
