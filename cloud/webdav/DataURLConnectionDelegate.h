#pragma once

#include "platform/net/NetError.h"
#include "platform/net/URLResponse.h"

#include <string_view>

namespace morvelt {

class DataURLConnection;

// The answers of a DataURLConnection, on the main thread, as URLConnectionDelegate has them. Every
// operation is optional.
class DataURLConnectionDelegate {
public:
    virtual void connectionDidReceiveResponse(DataURLConnection&, const URLResponse&) {}
    virtual void connectionDidReceiveData(DataURLConnection&, std::string_view) {}
    virtual void connectionDidFailWithError(DataURLConnection&, const NetError&) {}
    virtual void connectionDidReceiveAuthenticationChallenge(DataURLConnection&, const AuthenticationChallenge&) {}
    virtual void connectionDidFinishLoading(DataURLConnection&) {}

protected:
    virtual ~DataURLConnectionDelegate() = default;
};

} // namespace morvelt
