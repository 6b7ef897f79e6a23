#pragma once

#include "cloud/common/CloudAuthorizer.h"
#include "cloud/common/CloudCall.h"
#include "cloud/common/TokenAuthorizer.h"
#include "shell/DropboxSignIn.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class DropboxSession;

// Told when the service refused the sign-in for good (a refreshed token refused, or the refresh).
class DropboxSessionDelegate {
public:
    virtual void sessionDidReceiveAuthorizationFailure(DropboxSession& session) = 0;

protected:
    virtual ~DropboxSessionDelegate() = default;
};

// The application's one Dropbox sign-in: the app key and secret, whether paths are of the whole
// Dropbox, the tokens in the "Morvelt: Dropbox" keychain item (linked = a refresh token is stored),
// and the PKCE sign-in in the system browser. As the shell's Dropbox interface it takes only its own
// "db-<key>" return carrying the pending state, once: that return ends the pending sign-in whatever it
// carries. A code is exchanged with the verifier (the secret is not sent), the tokens are stored and
// DB_LINK_NOTIFICATION is posted with the application delegate as object; an `error` return, a return
// without a code and a refused code tell the user "Need authorization". Main thread only.
class DropboxSession : public DropboxSignIn,
                       public CloudAuthorizer,
                       public std::enable_shared_from_this<DropboxSession> {
public:
    static std::shared_ptr<DropboxSession> create(std::string appKey, std::string appSecret, bool wholeDropbox);
    // The shared session, made from the settings on first use and registered as the shell's sign-in.
    static std::shared_ptr<DropboxSession> shared();
    static void setShared(std::shared_ptr<DropboxSession> session);

    const std::string& appKey() const { return appKey_; }
    bool wholeDropbox() const { return wholeDropbox_; }
    void setDelegate(std::weak_ptr<DropboxSessionDelegate> delegate) { delegate_ = std::move(delegate); }

    // Whether a refresh token is stored and no sign-in return is being exchanged.
    bool isLinked() const override;
    // Starts a sign-in: opens the authorize page in the system browser. NO when the app key or the
    // authorize endpoint setting is empty. `browserFailed` runs when the browser could not show the page
    // while this sign-in is still the pending one.
    bool link(std::function<void()> browserFailed = nullptr);
    // Forgets the tokens (the keychain item goes).
    void unlink();
    // Takes the "db-<key>" return; URL schemes compare without case.
    bool handleOpenURL(const URL& url) override;
    // The URL the last link() opened (tests follow it).
    const std::string& lastAuthorizeURL() const { return lastAuthorizeURL_; }

    // The service's configured origins: the API, content and token hosts.
    std::vector<std::string> origins() const;

    // CloudAuthorizer
    std::string accessToken() override;
    void refreshAccessToken(std::function<void(RefreshOutcome)> done) override;
    void authorizationRefused() override;

private:
    DropboxSession(std::string appKey, std::string appSecret, bool wholeDropbox);
    std::string redirectURI() const { return "db-" + appKey_ + "://2/token"; }
    bool isReturnScheme(const std::string& scheme) const;
    void exchangeCode(const std::string& code, const std::string& verifier);
    // A sign-in that ended without an account: the user is told. Answers YES (the return was ours).
    bool signInEnded();
    // Reads a sign-in's token answer into the store; false when it holds no usable tokens.
    bool storeTokenAnswer(const std::string& body);
    URLRequest refreshRequest(const std::string& refreshToken) const;

    std::string appKey_;
    std::string appSecret_;
    bool wholeDropbox_;
    TokenAuthorizer authorizer_;
    std::weak_ptr<DropboxSessionDelegate> delegate_;
    std::optional<std::string> pendingVerifier_;
    std::optional<std::string> pendingState_;
    std::shared_ptr<CloudCall> exchange_;
    std::string lastAuthorizeURL_;
};

} // namespace morvelt
