/*
 * Turns the delegate interface into one callback: send makes an exchange that is also the
 * connection's delegate, gathers the response and body into answer_, and calls the callback once,
 * on finish or failure.
 */
#include "platform/net/URLExchange.h"

#include "platform/net/URLConnection.h"

namespace morvelt {

void URLExchange::send(URLRequest request, Callback callback)
{
    std::shared_ptr<URLExchange> call(new URLExchange(std::move(callback)));
    (void)URLConnection::create(
        std::move(request),
        std::shared_ptr<URLConnectionDelegate>(call, static_cast<URLConnectionDelegate*>(call.get())));
}

void URLExchange::connectionDidReceiveResponse(URLConnection&, const URLResponse& response)
{
    answer_.response = response;
    // A new response restarts the body, so only that response's data is kept.
    answer_.body.clear();
}

void URLExchange::connectionDidFailWithError(URLConnection&, const NetError& error)
{
    answer_.received = false;
    answer_.error = error;
    // std::exchange empties callback_, so any later report calls nothing.
    if (auto callback = std::exchange(callback_, nullptr)) callback(answer_);
}

void URLExchange::connectionDidFinishLoading(URLConnection&)
{
    answer_.received = true;
    if (auto callback = std::exchange(callback_, nullptr)) callback(answer_);
}

} // namespace morvelt
