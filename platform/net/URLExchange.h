#pragma once

#include "platform/net/NetError.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <functional>
#include <memory>
#include <string>

namespace morvelt {

// What one exchange brought back.
struct URLAnswer {
    bool received = false; // NO: no answer came (the error says why)
    URLResponse response;
    std::string body; // the answer's body, unless the request wrote it to a destination file
    NetError error;
    bool ok() const { return received && response.statusCode / 100 == 2; }
    int status() const { return received ? response.statusCode : 0; }
};

// Sends one request and hands the whole answer to a callback once, on the main run loop. The running
// connection keeps the call alive. Main thread only.
class URLExchange final : private URLConnectionDelegate {
public:
    using Callback = std::function<void(const URLAnswer&)>;
    static void send(URLRequest request, Callback callback);

private:
    explicit URLExchange(Callback callback) : callback_(std::move(callback)) {}
    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override;
    void connectionDidReceiveData(URLConnection&, std::string_view data) override { answer_.body.append(data); }
    void connectionDidFailWithError(URLConnection&, const NetError& error) override;
    void connectionDidFinishLoading(URLConnection&) override;

    Callback callback_;
    URLAnswer answer_;
};

} // namespace morvelt
