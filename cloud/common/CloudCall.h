#pragma once

#include "cloud/common/CloudAuthorizer.h"
#include "platform/net/NetError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class URLConnection;

// How one cloud call ended: a transport failure (`error`), or the server's final answer. With a
// destination file, a 2xx body is in that file (complete, renamed into place); other bodies are here.
struct CloudAnswer {
    std::optional<NetError> error;
    URLResponse response;
    std::string body;

    int status() const { return response.statusCode; }
    bool succeeded() const { return !error && status() >= 200 && status() < 300; }
};

// One HTTPS call to a cloud service, on URLConnection: "Authorization: Bearer" is added only over https
// to one of the service's configured origins; an answer the service retries (by default a 429 or a
// 503) is sent again within RetryPolicy's bound, on the main run loop's clock; a 401 gets one shared
// token refresh and one more try (no refresh when another call renewed the token meanwhile). A second
// 401, or a refresh the service refused, tells the authorizer the sign-in is dead; a refresh that
// failed on the way ends the call with an error and keeps the sign-in. Downloads go to the request's
// destination file, uploads stream from its body file (URLConnection never holds either whole in memory).
//
// A started call runs until it reports, once, on the main thread, whether or not its starter keeps
// the returned reference; only cancel() stops it, and then nothing is reported. Owners that stop
// caring (a client being dropped) cancel their calls. Main thread only.
class CloudCall : public std::enable_shared_from_this<CloudCall> {
public:
    using Completion = std::function<void(const CloudAnswer&)>;
    // Whether an answer is sent again (within RetryPolicy's bound).
    using Retryable = std::function<bool(const CloudAnswer&)>;
    // The default: a 429 or a 503.
    static bool throttled(const CloudAnswer& answer);
    // The domain of the failures a call reports itself: no sign-in, a refresh that failed on the way.
    static constexpr const char* errorDomain = "CloudCall";

    // `origins` are the service's configured base URLs ("https://host[:port]"); `authorizer` may be
    // empty for calls that carry no token (a token exchange, a download host).
    static std::shared_ptr<CloudCall> start(URLRequest request, std::vector<std::string> origins,
                                            std::weak_ptr<CloudAuthorizer> authorizer, Completion completion,
                                            Retryable retryable = throttled);

    void cancel();
    bool finished() const { return finished_; }
    int retriesSent() const { return retries_; }

    // Whether `url` is https on one of `origins` (scheme, host and port all alike; an origin
    // "https://*.example.com" stands for every subdomain of example.com on port 443). A URL with user
    // information matches none.
    static bool sameOriginAsOneOf(const std::string& url, const std::vector<std::string>& origins);

private:
    class Receiver;
    CloudCall(URLRequest request, std::vector<std::string> origins, std::weak_ptr<CloudAuthorizer> authorizer,
              Completion completion, Retryable retryable);
    void send();
    void answered(CloudAnswer answer);
    void refreshed(RefreshOutcome outcome, const CloudAnswer& refused);
    void end(const CloudAnswer& answer);

    URLRequest request_;
    std::vector<std::string> origins_;
    std::weak_ptr<CloudAuthorizer> authorizer_;
    Completion completion_;
    Retryable retryable_;
    std::shared_ptr<URLConnection> connection_;
    std::shared_ptr<Receiver> receiver_;
    int retries_ = 0;
    bool refreshed_ = false;
    std::string sentToken_; // the access token of the try in flight
    bool finished_ = false;
};

} // namespace morvelt
