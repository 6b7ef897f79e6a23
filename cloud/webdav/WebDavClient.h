#pragma once

#include "cloud/webdav/DataURLConnection.h"
#include "cloud/webdav/WebDavClientDelegate.h"
#include "cloud/webdav/WebDavRequestType.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace morvelt {

// A WebDAV client for one server over HTTPS. Each request is one exchange on its own
// DataURLConnection; every outcome reaches the delegate on the main thread, exactly once per request.
// Main thread only.
//
// Remote paths are server paths below the base URL ("/Photos/a b.jpg"), escaped by encodeString on
// the wire. Uploads stream from the local file and downloads stream into a temporary file beside the
// local target, renamed over it only when complete. A request refused before sending (a path with an
// unsafe component, a folder copied or moved into itself) fails on a later turn of the run loop. A
// client with requests in flight is kept alive by them.
class WebDavClient final : public std::enable_shared_from_this<WebDavClient>, private DataURLConnectionDelegate {
public:
    static std::shared_ptr<WebDavClient> create(std::string url);
    // For servers that ask for credentials by a challenge (Basic).
    static std::shared_ptr<WebDavClient> create(std::string url, std::string login, std::string password);
    // `token` is sent unchanged as the "Authorization" header of every request.
    static std::shared_ptr<WebDavClient> create(std::string url, std::string token);

    // Requests. Each returns at once; its outcome comes later through the delegate.
    void getFileListFrom(const std::string& folder);
    void remove(const std::string& path);
    // Without overwrite an occupied target fails (the server's 412) and both items stay.
    void copy(const std::string& from, const std::string& to, Overwrite overwrite = Overwrite::No);
    void move(const std::string& from, const std::string& to, Overwrite overwrite = Overwrite::No);
    void createFolder(const std::string& path);
    void upload(const std::string& localPath, const std::string& remotePath);
    // `keepExisting`: never replaces a file at localPath (the download takes the first free of those
    // names); without, the download replaces it when complete.
    void download(const std::string& remotePath, const std::string& localPath,
                  URLRequest::ClashNames keepExisting = {});

    // Domain "WebDav", code `status`, the localized "Server returned status code %d".
    static NetError errorWithCode(int status);
    // Percent-escapes as UTF-8 every byte but letters, digits, "-._~" and "/".
    static std::string encodeString(const std::string& text);

    // Code of a request refused before sending (domain "WebDav").
    static constexpr int InvalidPathCode = -1;

    void setDelegate(std::weak_ptr<WebDavClientDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebDavClientDelegate> delegate() const { return delegate_.lock(); }
    const std::string& url() const { return url_; }
    const std::string& login() const { return login_; }
    const std::string& token() const { return token_; }
    void setToken(std::string token) { token_ = std::move(token); }

    // Seconds to connect and seconds without progress before a request fails (30 and 60 by default).
    void setTimeouts(double connect, double stall)
    {
        connectTimeout_ = connect;
        stallTimeout_ = stall;
    }

    // Requests in flight (tests).
    size_t connectionCount() const { return connections_.size(); }

private:
    explicit WebDavClient(std::string url) : url_(std::move(url)) {}

    // The absolute URL of a server path.
    std::string urlFor(const std::string& path) const;
    URLRequest requestFor(const std::string& method, const std::string& path) const;
    void start(URLRequest request, WebDavRequestType type, std::vector<int> successCodes,
               DataURLConnection::FailSelector fail, DataURLConnection::SuccessSelector success = nullptr,
               std::string userInfo = {});
    // Reports `fail` on a later turn of the run loop, without a request.
    void refuse(DataURLConnection::FailSelector fail, const std::string& why);
    void transferCopyOrMove(const char* method, WebDavRequestType type, const std::string& from, const std::string& to,
                            Overwrite overwrite, DataURLConnection::FailSelector fail,
                            DataURLConnection::SuccessSelector success);
    void report(DataURLConnection& connection, const NetError& error);
    void drop(DataURLConnection& connection);

    // DataURLConnectionDelegate
    void connectionDidReceiveResponse(DataURLConnection&, const URLResponse&) override;
    void connectionDidReceiveData(DataURLConnection&, std::string_view) override;
    void connectionDidFailWithError(DataURLConnection&, const NetError&) override;
    void connectionDidReceiveAuthenticationChallenge(DataURLConnection&, const AuthenticationChallenge&) override;
    void connectionDidFinishLoading(DataURLConnection&) override;

    std::weak_ptr<WebDavClientDelegate> delegate_;
    std::string url_;
    std::string login_;
    std::string password_;
    std::string token_;
    double connectTimeout_ = 30;
    double stallTimeout_ = 60;
    std::set<std::shared_ptr<DataURLConnection>> connections_;
};

} // namespace morvelt
