#pragma once

#include "platform/net/NetError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class CloudAuthorizer;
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
// to one of the service's configured origins; a 429 or 503 is sent again as RetryPolicy says, on the
// main run loop's clock; a 401 gets one shared token refresh and one more try, and a second 401 (or a
// refused refresh) tells the authorizer the sign-in is dead. Downloads go to the request's destination
// file, uploads stream from its body file (URLConnection never holds either whole in memory).
//
// The call reports once, on the main thread. Dropping the last reference, or cancel(), stops it and
// nothing is reported. Main thread only.
class CloudCall : public std::enable_shared_from_this<CloudCall> {
public:
    using Completion = std::function<void(const CloudAnswer&)>;

    // `origins` are the service's configured base URLs ("https://host[:port]"); `authorizer` may be
    // empty for calls that carry no token (a token exchange).
    static std::shared_ptr<CloudCall> start(URLRequest request, std::vector<std::string> origins,
                                            std::weak_ptr<CloudAuthorizer> authorizer, Completion completion);
    ~CloudCall();

    void cancel();
    bool finished() const { return finished_; }
    int retriesSent() const { return retries_; }

    // Whether `url` is https on one of `origins` (scheme, host and port all alike).
    static bool sameOriginAsOneOf(const std::string& url, const std::vector<std::string>& origins);

private:
    class Receiver;
    CloudCall(URLRequest request, std::vector<std::string> origins, std::weak_ptr<CloudAuthorizer> authorizer,
              Completion completion);
    void send();
    void answered(CloudAnswer answer);
    void end(const CloudAnswer& answer);

    URLRequest request_;
    std::vector<std::string> origins_;
    std::weak_ptr<CloudAuthorizer> authorizer_;
    Completion completion_;
    std::shared_ptr<URLConnection> connection_;
    std::shared_ptr<Receiver> receiver_;
    int retries_ = 0;
    bool refreshed_ = false;
    bool finished_ = false;
};

} // namespace morvelt
