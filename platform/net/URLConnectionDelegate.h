#pragma once

#include "platform/net/NetError.h"
#include "platform/net/URLResponse.h"

#include <string_view>

namespace morvelt {

class URLConnection;

// What a URLConnection reports, on the main thread, in this order: at most one response, its data in
// pieces, then exactly one of finish or failure. Nothing arrives after cancel(). Every operation is
// optional.
class URLConnectionDelegate {
public:
    virtual void connectionDidReceiveResponse(URLConnection&, const URLResponse&) {}
    virtual void connectionDidReceiveData(URLConnection&, std::string_view) {}
    virtual void connectionDidFailWithError(URLConnection&, const NetError&) {}
    // Answer with useCredential() or cancel() before returning; a delegate that does neither (or
    // does not implement this) gets the 401 answer as the response.
    virtual void connectionDidReceiveAuthenticationChallenge(URLConnection&, const AuthenticationChallenge&) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}

protected:
    virtual ~URLConnectionDelegate() = default;
};

} // namespace morvelt
