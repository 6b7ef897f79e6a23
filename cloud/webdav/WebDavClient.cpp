/*
 * WebDAV requests built as DataURLConnections, with the client as every connection's delegate.
 * Each request method first checks its paths with remoteComponents and reports unusable ones
 * through `refuse` on a later turn. Otherwise `requestFor` builds the URL and headers, and `start`
 * registers the connection in `connections_`, which keeps the client alive through the aliased
 * delegate pointer. A status outside the request's success codes, a failure or an unanswered
 * challenge ends the request through its fail selector. A finished load is dispatched by request
 * type; in every case the connection is dropped from `connections_` before the delegate hears.
 */
#include "cloud/webdav/WebDavClient.h"

#include "cloud/webdav/WebDavListing.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URL.h"

#include <algorithm>

namespace morvelt {

namespace {

// The components of a remote path; nullopt when one is ".", "..", holds NUL, or is empty between two
// slashes. A leading and a closing slash are allowed.
std::optional<std::vector<std::string>> remoteComponents(std::string_view path)
{
    // Example: "/Photos/x.jpg" loses its leading slash, then splits at the slash into "Photos" and
    // "x.jpg".
    std::vector<std::string> parts;
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.ends_with('/')) path.remove_suffix(1);
    // The root ("" or "/") gives an empty list, not nullopt, so the root can be listed even though
    // namesAnItem rejects it.
    if (path.empty()) return parts;
    for (size_t start = 0;;) {
        size_t slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!FileManager::isSafeComponent(part)) return std::nullopt;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// A path that names an item (not the root) with safe components.
bool namesAnItem(const std::string& path)
{
    auto parts = remoteComponents(path);
    return parts && !parts->empty();
}

} // namespace

std::shared_ptr<WebDavClient> WebDavClient::create(std::string url)
{
    // Plain `new` because the constructor is private.
    return std::shared_ptr<WebDavClient>(new WebDavClient(std::move(url)));
}

std::shared_ptr<WebDavClient> WebDavClient::create(std::string url, std::string login, std::string password)
{
    auto client = create(std::move(url));
    client->login_ = std::move(login);
    client->password_ = std::move(password);
    return client;
}

std::shared_ptr<WebDavClient> WebDavClient::create(std::string url, std::string token)
{
    auto client = create(std::move(url));
    client->token_ = std::move(token);
    return client;
}

NetError WebDavClient::errorWithCode(int status)
{
    // Only the first "%d" is replaced, so a status of 404 reads "Server returned status code 404";
    // a translation without "%d" is used unchanged.
    std::string text = L("Server returned status code %d");
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(status));
    return NetError{"WebDav", status, text};
}

std::string WebDavClient::encodeString(const std::string& text)
{
    return URL::percentEscape(text, "/");
}

std::string WebDavClient::urlFor(const std::string& path) const
{
    std::string base = url_;
    while (base.ends_with('/')) base.pop_back();
    return base + (path.starts_with('/') ? "" : "/") + encodeString(path);
}

URLRequest WebDavClient::requestFor(const std::string& method, const std::string& path) const
{
    URLRequest request(urlFor(path));
    request.setMethod(method);
    request.setConnectTimeout(connectTimeout_);
    request.setStallTimeout(stallTimeout_);
    // The token is sent as given; an empty token sends no Authorization header.
    if (!token_.empty()) request.setValue(token_, "Authorization");
    return request;
}

void WebDavClient::start(URLRequest request, WebDavRequestType type, std::vector<int> successCodes,
                         DataURLConnection::FailSelector fail, DataURLConnection::SuccessSelector success,
                         std::string userInfo)
{
    auto self = shared_from_this();
    // Aliasing pointer: the connection's delegate shares ownership of this client, so a request in
    // flight keeps it alive.
    std::shared_ptr<DataURLConnectionDelegate> asDelegate(self, static_cast<DataURLConnectionDelegate*>(self.get()));
    auto connection = DataURLConnection::create(std::move(request), std::move(asDelegate));
    connection->setType(type);
    connection->setSuccessCodes(std::move(successCodes));
    connection->setFailSelector(fail);
    connection->setSuccessSelector(success);
    connection->setUserInfo(std::move(userInfo));
    // `connections_` holds each request until `drop`; connectionCount reads its size.
    connections_.insert(connection);
}

void WebDavClient::refuse(DataURLConnection::FailSelector fail, const std::string& why)
{
    NetError error{"WebDav", InvalidPathCode, why};
    // Posting makes the refusal arrive on a later turn, never inside the call that asked; the
    // captured `self` keeps the client alive until then, and the delegate is looked up at
    // delivery.
    RunLoop::main().post([self = shared_from_this(), fail, error] {
        if (auto delegate = self->delegate_.lock()) ((*delegate).*fail)(*self, error);
    });
}

void WebDavClient::getFileListFrom(const std::string& folder)
{
    if (!remoteComponents(folder)) {
        refuse(&WebDavClientDelegate::webDavClientLoadingFileListError, "Not a folder path");
        return;
    }
    auto request = requestFor("PROPFIND", folder);
    // Depth 1 asks for the folder and its direct children only.
    request.setValue("1", "Depth");
    // Only 207 (Multi-Status) is accepted. The folder travels as userInfo so the parser can place
    // relative hrefs and keep only direct children, and success is reported by type when loading
    // finishes.
    start(std::move(request), WebDavRequestType::FileList, {207},
          &WebDavClientDelegate::webDavClientLoadingFileListError, nullptr, folder);
}

void WebDavClient::remove(const std::string& path)
{
    if (!namesAnItem(path)) {
        refuse(&WebDavClientDelegate::webDavClientRemovingError, "Not an item's path");
        return;
    }
    // The remote path is passed back to the delegate when the delete finishes.
    start(requestFor("DELETE", path), WebDavRequestType::Delete, {200, 204},
          &WebDavClientDelegate::webDavClientRemovingError, nullptr, path);
}

void WebDavClient::copy(const std::string& from, const std::string& to, Overwrite overwrite)
{
    transferCopyOrMove("COPY", WebDavRequestType::Copy, from, to, overwrite,
                       &WebDavClientDelegate::webDavClientCopyingError, &WebDavClientDelegate::didFinishCopying);
}

void WebDavClient::move(const std::string& from, const std::string& to, Overwrite overwrite)
{
    transferCopyOrMove("MOVE", WebDavRequestType::Move, from, to, overwrite,
                       &WebDavClientDelegate::webDavClientMovingError, &WebDavClientDelegate::didFinishMoving);
}

void WebDavClient::transferCopyOrMove(const char* method, WebDavRequestType type, const std::string& from,
                                      const std::string& to, Overwrite overwrite, DataURLConnection::FailSelector fail,
                                      DataURLConnection::SuccessSelector success)
{
    auto source = remoteComponents(from);
    auto target = remoteComponents(to);
    if (!source || !target || source->empty() || target->empty()) {
        refuse(fail, "Not an item's path");
        return;
    }
    // Refuses a target inside the source or equal to it: source {"a"} with target {"a","b"} or
    // {"a"}. Source {"a","b"} with target {"a"} passes.
    if (target->size() >= source->size() && std::equal(source->begin(), source->end(), target->begin())) {
        refuse(fail, "An item cannot go into itself");
        return;
    }
    auto request = requestFor(method, from);
    // Destination is the full absolute URL, escaped the same way as the request's own URL.
    request.setValue(urlFor(to), "Destination");
    request.setValue(overwrite == Overwrite::Yes ? "T" : "F", "Overwrite");
    start(std::move(request), type, {201, 204}, fail, success);
}

void WebDavClient::createFolder(const std::string& path)
{
    if (!namesAnItem(path)) {
        refuse(&WebDavClientDelegate::webDavClientCreatingFolderError, "Not an item's path");
        return;
    }
    start(requestFor("MKCOL", path), WebDavRequestType::CreateFolder, {201},
          &WebDavClientDelegate::webDavClientCreatingFolderError, &WebDavClientDelegate::didFinishCreatingFolder);
}

void WebDavClient::upload(const std::string& localPath, const std::string& remotePath)
{
    if (!namesAnItem(remotePath)) {
        refuse(&WebDavClientDelegate::webDavClientUploadingError, "Not an item's path");
        return;
    }
    auto request = requestFor("PUT", remotePath);
    // An unreadable file fails in the connection, on a later turn.
    if (auto attributes = FileManager::attributesOfItem(localPath, FollowLinks::Yes))
        request.setValue(std::to_string(attributes->size), "Content-Length");
    // With "100-continue" the server can refuse the request, for a challenge or a status, before
    // the body is sent.
    request.setValue("100-continue", "Expect");
    request.setValue("application/binary", "Content-Type");
    request.setBodyFile(localPath);
    start(std::move(request), WebDavRequestType::Upload, {200, 201, 204},
          &WebDavClientDelegate::webDavClientUploadingError, &WebDavClientDelegate::didFinishUploading);
}

void WebDavClient::download(const std::string& remotePath, const std::string& localPath,
                            URLRequest::ClashNames keepExisting)
{
    if (!namesAnItem(remotePath)) {
        refuse(&WebDavClientDelegate::webDavClientDownloadingError, "Not an item's path");
        return;
    }
    auto request = requestFor("GET", remotePath);
    // Any `keepExisting` value that converts to true keeps existing files; otherwise a complete
    // download replaces the file at localPath.
    request.setDestinationFile(localPath, keepExisting ? ReplaceExisting::No : ReplaceExisting::Yes, keepExisting);
    start(std::move(request), WebDavRequestType::Download, {200}, &WebDavClientDelegate::webDavClientDownloadingError,
          nullptr, localPath);
}

void WebDavClient::report(DataURLConnection& connection, const NetError& error)
{
    // The selector is read before `drop`, so nothing of the connection is used after it leaves
    // `connections_`.
    auto fail = connection.failSelector();
    drop(connection);
    // Dropping first means connectionCount is already lower when the delegate hears, even if it
    // starts new requests from the callback.
    if (auto delegate = delegate_.lock(); delegate && fail) ((*delegate).*fail)(*this, error);
}

void WebDavClient::drop(DataURLConnection& connection)
{
    connections_.erase(connection.shared_from_this());
}

void WebDavClient::connectionDidReceiveResponse(DataURLConnection& connection, const URLResponse& response)
{
    auto& accepted = connection.successCodes();
    // On an accepted status any body gathered so far is discarded, so the data holds only this
    // response's body.
    if (std::find(accepted.begin(), accepted.end(), response.statusCode) != accepted.end()) {
        connection.setData({});
        return;
    }
    // Cancelling and dropping can release the last owners of this client, so a local reference
    // holds it until the report has been delivered.
    auto keepAlive = shared_from_this();
    // Cancelling stops the connection's own failure or finish reports, so the status error below
    // is the request's only outcome: a 404 on DELETE reaches webDavClientRemovingError with code
    // 404.
    connection.cancel();
    report(connection, errorWithCode(response.statusCode));
}

void WebDavClient::connectionDidReceiveData(DataURLConnection& connection, std::string_view data)
{
    // Bodies are gathered for every request type, but only FileList reads them when loading
    // finishes.
    connection.data().append(data);
}

void WebDavClient::connectionDidFailWithError(DataURLConnection& connection, const NetError& error)
{
    auto keepAlive = shared_from_this();
    report(connection, error);
}

void WebDavClient::connectionDidReceiveAuthenticationChallenge(DataURLConnection& connection,
                                                               const AuthenticationChallenge& challenge)
{
    // Credentials are offered only on a first challenge; a repeated challenge means the server
    // refused them and the request ends.
    if (!login_.empty() && !password_.empty() && challenge.previousFailureCount == 0) {
        connection.useCredential({login_, password_});
        return;
    }
    auto keepAlive = shared_from_this();
    connection.cancel();
    auto fail = connection.failSelector();
    drop(connection);
    auto delegate = delegate_.lock();
    // Without a delegate nothing is reported; a delegate that takes the authentication report gets
    // no failure as well.
    if (!delegate || delegate->authenticationError(*this)) return;
    if (fail) ((*delegate).*fail)(*this, errorWithCode(challenge.response.statusCode));
}

void WebDavClient::connectionDidFinishLoading(DataURLConnection& connection)
{
    auto keepAlive = shared_from_this();
    // The connection is still read below (type, body, userInfo), so it is held past its removal
    // from `connections_`.
    auto holder = connection.shared_from_this();
    drop(connection);
    auto delegate = delegate_.lock();
    switch (connection.type()) {
    case WebDavRequestType::FileList: {
        // The body is parsed with the base URL and the requested folder; a parse error is reported
        // as a listing failure.
        auto outcome = WebDavListing::parse(connection.data(), url_, connection.userInfo());
        if (!delegate) return;
        if (outcome.error) delegate->webDavClientLoadingFileListError(*this, *outcome.error);
        else delegate->webDavClientDidFinishLoadingFileList(*this, outcome.entries);
        return;
    }
    case WebDavRequestType::Download:
        if (delegate) delegate->webDavClientDidFinishDownloading(*this, connection.userInfo());
        return;
    case WebDavRequestType::Delete:
        if (delegate) delegate->webDavClientDidFinishRemoving(*this, connection.userInfo());
        return;
    case WebDavRequestType::Move:
    case WebDavRequestType::Copy:
    case WebDavRequestType::CreateFolder:
    case WebDavRequestType::Upload:
        // Copy and move carry a success selector, but it is checked in case any of these types has
        // none.
        if (auto success = connection.successSelector(); delegate && success) ((*delegate).*success)(*this);
        return;
    }
}

} // namespace morvelt
