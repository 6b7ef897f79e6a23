#pragma once

#include "cloud/webdav/DataURLConnectionDelegate.h"
#include "cloud/webdav/WebDavRequestType.h"
#include "platform/net/URLConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class WebDavClient;
class WebDavClientDelegate;

// A URLConnection that carries one request's state for its owner. It starts loading when made and
// reports to its delegate on the main run loop; it holds the delegate until it finishes, fails or is
// cancelled. Main thread only.
class DataURLConnection final : public std::enable_shared_from_this<DataURLConnection>, private URLConnectionDelegate {
public:
    using SuccessSelector = void (WebDavClientDelegate::*)(WebDavClient&);
    using FailSelector = void (WebDavClientDelegate::*)(WebDavClient&, const NetError&);

    static std::shared_ptr<DataURLConnection> create(URLRequest request,
                                                     std::shared_ptr<DataURLConnectionDelegate> delegate);

    // The response body received so far (emptied when an accepted status arrives).
    std::string& data() { return data_; }
    void setData(std::string data) { data_ = std::move(data); }
    // FileList (0) when nobody sets it.
    WebDavRequestType type() const { return type_; }
    void setType(WebDavRequestType type) { type_ = type; }
    // Per request: the remote path of a delete or a listing, the local target of a download.
    const std::string& userInfo() const { return userInfo_; }
    void setUserInfo(std::string info) { userInfo_ = std::move(info); }
    // The HTTP statuses that count as success.
    const std::vector<int>& successCodes() const { return successCodes_; }
    void setSuccessCodes(std::vector<int> codes) { successCodes_ = std::move(codes); }
    FailSelector failSelector() const { return failSelector_; }
    void setFailSelector(FailSelector selector) { failSelector_ = selector; }
    SuccessSelector successSelector() const { return successSelector_; }
    void setSuccessSelector(SuccessSelector selector) { successSelector_ = selector; }

    void cancel();
    void useCredential(const Credential& credential);
    bool isRunning() const { return connection_ && connection_->isRunning(); }

private:
    explicit DataURLConnection(std::shared_ptr<DataURLConnectionDelegate> delegate) : delegate_(std::move(delegate)) {}

    // URLConnectionDelegate
    void connectionDidReceiveResponse(URLConnection&, const URLResponse&) override;
    void connectionDidReceiveData(URLConnection&, std::string_view) override;
    void connectionDidFailWithError(URLConnection&, const NetError&) override;
    void connectionDidReceiveAuthenticationChallenge(URLConnection&, const AuthenticationChallenge&) override;
    void connectionDidFinishLoading(URLConnection&) override;

    std::shared_ptr<DataURLConnectionDelegate> delegate_;
    std::shared_ptr<URLConnection> connection_;
    std::string data_;
    WebDavRequestType type_ = WebDavRequestType::FileList;
    std::string userInfo_;
    std::vector<int> successCodes_;
    FailSelector failSelector_ = nullptr;
    SuccessSelector successSelector_ = nullptr;
};

} // namespace morvelt
