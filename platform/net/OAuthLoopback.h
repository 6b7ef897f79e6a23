#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace morvelt {

class Timer;

// The receiving end of one browser sign-in: an HTTP listener on 127.0.0.1 that waits for the
// authorization server's redirect. It takes the first GET whose `state` equals the one sent with the
// authorization request; every other request gets 400 and changes nothing. It answers that request
// with a short page, hands its `code` or `error` to the main queue and closes. It also closes, with
// no code, on cancel() or when `lifetime` seconds on the main run loop's clock have passed. However it
// ends, the state is used up (OAuth2::consumeState), so a later return with it is refused everywhere.
//
// The query of a redirect carries the code and is never logged. Main thread only, except for the
// listening thread it keeps for itself.
class OAuthLoopback : public std::enable_shared_from_this<OAuthLoopback> {
public:
    struct Result {
        enum class Kind { Code, Error, Cancelled, TimedOut, ListenFailed };
        Kind kind = Kind::Cancelled;
        std::string code; // Code
        std::string error; // Error: the `error` parameter
        std::string errorDescription; // Error: the `error_description` parameter, if any

        static Result of(Kind kind)
        {
            Result result;
            result.kind = kind;
            return result;
        }
    };
    using Handler = std::function<void(const Result&)>;

    static constexpr double defaultLifetime = 600; // seconds

    // Starts listening on 127.0.0.1:`port` (0: a free port). `handler` runs once on the main queue.
    // When the port cannot be taken the handler gets ListenFailed on a later turn of the run loop.
    static std::shared_ptr<OAuthLoopback> create(uint16_t port, std::string expectedState, Handler handler,
                                                 double lifetime = defaultLifetime);
    ~OAuthLoopback();

    // The port listened on (0 when listening failed).
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string redirectURI(const std::string& path = "/") const;
    bool isOpen() const { return !finished_; }

    // Closes without a code; the handler gets Cancelled. Nothing happens once it has ended.
    void cancel();

private:
    OAuthLoopback(std::string expectedState, Handler handler);
    bool listen(uint16_t port);
    void serve(); // the listening thread
    // Reads one request from `fd` and answers it; the query of a matching GET, else none.
    std::optional<std::string> takeRequest(int fd);
    void finish(Result result);
    void stopThread();

    std::string expectedState_;
    Handler handler_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
    std::shared_ptr<Timer> lifetimeTimer_;
    bool finished_ = false;
};

} // namespace morvelt
