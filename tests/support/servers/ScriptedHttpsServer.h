#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace morvelt::testing {

// A request as the server read it off the wire.
struct RecordedRequest {
    std::string method;
    std::string target; // as sent: escaped path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t connection = 0; // which connection carried it: 1 for the first the server accepted
    size_t onConnection = 0; // 1 for the first request on its connection, 2 when it reused one

    std::optional<std::string> header(const std::string& name) const; // any case
};

// What the server sends back: raw bytes, so that a test can send anything, a cut body or a stall.
struct ScriptedReply {
    std::string bytes;
    // Sends only this many bytes, then keeps the connection open without a word until the client goes
    // away or the server stops (a stalled answer).
    std::optional<size_t> stallAfter;

    // A complete answer with "Content-Length" and "Connection: close".
    static ScriptedReply status(int code, std::string body = {},
                                std::vector<std::pair<std::string, std::string>> headers = {});
    // An answer whose "Content-Length" promises `promised` bytes but that closes after `body`.
    static ScriptedReply cutBody(std::string body, size_t promised);
};

// An HTTPS/1.1 server on 127.0.0.1 (a free port) that answers each request with what its script
// returns and records every request. One thread per connection; each answer closes its connection,
// unless keepAlive() was called. A request with "Expect: 100-continue" gets "100 Continue" before its
// body is read.
class ScriptedHttpsServer {
public:
    using Script = std::function<ScriptedReply(const RecordedRequest&)>;

    ScriptedHttpsServer(const std::string& certificateFile, const std::string& keyFile, Script script);
    // With the test CA's server certificate.
    explicit ScriptedHttpsServer(Script script);
    ~ScriptedHttpsServer();
    ScriptedHttpsServer(const ScriptedHttpsServer&) = delete;
    ScriptedHttpsServer& operator=(const ScriptedHttpsServer&) = delete;

    int port() const { return port_; }
    std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const;
    size_t connectionCount() const { return connections_; }

    // From now on a connection stays open after an answer (its "Connection: close" is left out) for
    // the next request, and the server closes it, as keep-alive servers do, once it was idle for
    // `idleSeconds`.
    void keepAlive(double idleSeconds) { idleSeconds_ = idleSeconds; }
    // Requests on which the server hangs up without an answer: what a client meets when the server's
    // idle timer closed a kept connection just as the request went out. Before the body: a reset once
    // the headers are read; mid-body: a reset once 64 KiB of the body are read (both recorded without
    // a body); after it: a plain close once the whole request was read.
    enum class HangUp { No, BeforeBody, MidBody, AfterBody };
    void hangUpOn(std::function<HangUp(const RecordedRequest&)> which)
    {
        std::lock_guard lock(mutex_);
        hangUpOn_ = std::move(which);
    }
    // How many kept connections the server closed because they were idle.
    size_t idleClosures() const { return idleClosures_; }

private:
    void acceptLoop();
    void serve(int fd, size_t connection);
    // Reads and answers one request; false when the connection is to be closed.
    bool serveOne(SSL* ssl, std::string& buffer, size_t connection, size_t onConnection, bool keep);

    Script script_;
    std::function<HangUp(const RecordedRequest&)> hangUpOn_;
    SSL_CTX* context_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<size_t> connections_ = 0;
    std::atomic<double> idleSeconds_ = 0; // 0: one request per connection
    std::atomic<size_t> idleClosures_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> openFds_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

} // namespace morvelt::testing
