#pragma once

#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class DownloadFile;
class Transfer;
struct TransferEvent;

// One HTTPS exchange, carried by libcurl on the network thread and reported to the delegate on the
// main run loop. Main thread only.
//
// The connection starts loading at once and keeps itself and its delegate alive until it finishes,
// fails or is cancelled. TLS is always verified (the system's CAs, or the CA_BUNDLE setting), with
// TLS 1.2 at least; only https URLs are loaded. A failure found before anything is sent (a bad URL, an
// unreadable body file) is still reported on a later turn of the run loop.
class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    static std::shared_ptr<URLConnection> create(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();

    // Stops the exchange: nothing more reaches the delegate, a partial destination file is removed and
    // the delegate is released. Safe from inside a delegate call, and more than once.
    void cancel();

    // The answer to a challenge, from inside connectionDidReceiveAuthenticationChallenge: the request
    // is sent again with these credentials (Basic). They are kept for this request only.
    void useCredential(const Credential& credential);

    // Once the connection ended, both hold no body any more.
    const URLRequest& originalRequest() const { return originalRequest_; }
    const URLRequest& currentRequest() const { return current_; }
    bool isRunning() const { return state_ == State::Running; }

    // A kept connection idle for more than this many whole seconds carries no further request (servers
    // close idle connections after a few seconds). One that the server closed anyway, found before any
    // answer arrived, gets an idempotent request sent again, once, on a new connection.
    static constexpr double maximumIdleAge = 2;

    // How many connections are running (tests check that none is left over).
    static size_t runningCount();

private:
    enum class State { Running, Finished, Cancelled };

    URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate);
    void startTransfer(bool freshConnection = false);
    // Sends the request again on a new connection after its kept one died unanswered, once, when the
    // method is idempotent; false when it is not to be sent again.
    bool resendOnNewConnection();
    // Scheme, host and port of the current URL, for the log (no path, query or header can carry a
    // secret there).
    std::string logOrigin() const;
    void handle(TransferEvent& event);
    void followRedirect(const std::string& location, int status);
    void answerChallenge(AuthenticationChallenge challenge, std::string body);
    void finish(DownloadFile* download);
    void fail(const NetError& error);
    void end(State state);

    URLRequest originalRequest_;
    URLRequest current_;
    std::shared_ptr<URLConnectionDelegate> delegate_;
    std::shared_ptr<Transfer> transfer_;
    State state_ = State::Running;
    std::optional<Credential> credential_;
    std::optional<Credential> offeredCredential_; // set by useCredential during a challenge
    int failedCredentials_ = 0;
    int redirects_ = 0;
    bool resent_ = false; // after its kept connection died
    uint64_t generation_ = 0; // of the current transfer
};

} // namespace morvelt
