/*
 * Adapts one URLConnection to the WebDAV layer. It is the URLConnection's delegate and forwards
 * each callback to its own DataURLConnectionDelegate, passing itself as the connection, alongside
 * the per-request fields its owner sets. Finishing or failing moves the delegate out, and cancel
 * resets it, so after any of these no further report reaches the owner and the owner is released.
 */
#include "cloud/webdav/DataURLConnection.h"

namespace morvelt {

std::shared_ptr<DataURLConnection> DataURLConnection::create(URLRequest request,
                                                             std::shared_ptr<DataURLConnectionDelegate> delegate)
{
    // Plain `new` because the constructor is private, so make_shared cannot reach it.
    std::shared_ptr<DataURLConnection> connection(new DataURLConnection(std::move(delegate)));
    // The URLConnection holds this object (its delegate) while it runs, and this object the owner's
    // delegate, so a request in flight keeps its owner alive until it ends.
    std::shared_ptr<URLConnectionDelegate> asDelegate(connection,
                                                      static_cast<URLConnectionDelegate*>(connection.get()));
    // Making the URLConnection starts the request, so the owner sets the request fields right
    // after `create` returns.
    connection->connection_ = URLConnection::create(std::move(request), std::move(asDelegate));
    return connection;
}

void DataURLConnection::cancel()
{
    // Dropping the delegate after cancelling means no finish or failure is reported afterwards,
    // even one already on its way.
    if (connection_) connection_->cancel();
    delegate_.reset();
}

void DataURLConnection::useCredential(const Credential& credential)
{
    if (connection_) connection_->useCredential(credential);
}

void DataURLConnection::connectionDidReceiveResponse(URLConnection&, const URLResponse& response)
{
    // A local copy keeps the delegate alive for the whole call, even if it cancels this
    // connection, which resets `delegate_`, from inside the callback.
    auto delegate = delegate_;
    if (delegate) delegate->connectionDidReceiveResponse(*this, response);
}

void DataURLConnection::connectionDidReceiveData(URLConnection&, std::string_view data)
{
    auto delegate = delegate_;
    if (delegate) delegate->connectionDidReceiveData(*this, data);
}

void DataURLConnection::connectionDidFailWithError(URLConnection&, const NetError& error)
{
    // Failure is final: the delegate leaves `delegate_` before being told, so nothing later
    // reaches it, and it is released when this returns.
    auto delegate = std::move(delegate_);
    if (delegate) delegate->connectionDidFailWithError(*this, error);
}

void DataURLConnection::connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                    const AuthenticationChallenge& challenge)
{
    auto delegate = delegate_;
    if (delegate) delegate->connectionDidReceiveAuthenticationChallenge(*this, challenge);
}

void DataURLConnection::connectionDidFinishLoading(URLConnection&)
{
    // Finishing is final, as in the failure path: the owner is told once and then released.
    auto delegate = std::move(delegate_);
    if (delegate) delegate->connectionDidFinishLoading(*this);
}

} // namespace morvelt
