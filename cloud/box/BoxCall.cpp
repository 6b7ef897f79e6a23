/*
 * Sends one URLRequest and reports its response, body and error to a callback. The call keeps
 * itself alive as the connection's delegate, each response resets the body, and callback_ is
 * exchanged away so it fires once.
 */
#include "cloud/box/BoxCall.h"

#include "platform/net/URLConnection.h"

namespace morvelt {

void BoxCall::send(URLRequest request, Callback callback)
{
    std::shared_ptr<BoxCall> call(new BoxCall(std::move(callback)));
    (void)URLConnection::create(
        std::move(request),
        std::shared_ptr<URLConnectionDelegate>(call, static_cast<URLConnectionDelegate*>(call.get())));
}

void BoxCall::connectionDidReceiveResponse(URLConnection&, const URLResponse& response)
{
    answer_.response = response;
    answer_.body.clear();
}

void BoxCall::connectionDidFailWithError(URLConnection&, const NetError& error)
{
    // A failure after a response keeps that response but marks the answer not received.
    answer_.received = false;
    answer_.error = error;
    if (auto callback = std::exchange(callback_, nullptr)) callback(answer_);
}

void BoxCall::connectionDidFinishLoading(URLConnection&)
{
    answer_.received = true;
    if (auto callback = std::exchange(callback_, nullptr)) callback(answer_);
}

} // namespace morvelt
