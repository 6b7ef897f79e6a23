#pragma once

#include "cloud/common/CloudAuthorizer.h"
#include "cloud/common/CloudCall.h"
#include "cloud/common/TokenStore.h"

#include <functional>
#include <optional>
#include <string>

namespace morvelt {

// A service's sign-in as cloud calls use it: the tokens in the service's TokenStore, renewed with the
// OAuth refresh grant at its token endpoint. One refresh at a time, shared by every call that meets a
// 401 meanwhile; the answer's pair is stored before any call uses it, also when no caller waits any
// more (services that rotate refresh tokens invalidate the old one once they answer). The service's
// 400 or 401 to the refresh is a refusal; anything else that goes wrong keeps the sign-in.
// Main thread only.
class TokenAuthorizer : public CloudAuthorizer {
public:
    // The refresh request for a refresh token (a form POST to the token endpoint; it carries no bearer).
    using RefreshRequest = std::function<URLRequest(const std::string& refreshToken)>;

    // `signedOut` runs after the keychain item is removed for a refusal (a service's own clean-up and
    // report).
    TokenAuthorizer(TokenStore store, RefreshRequest refreshRequest, std::function<void()> signedOut = {});

    const TokenStore& store() const { return store_; }
    // Refresh requests sent so far.
    int refreshCount() const { return *refreshCount_; }

    // Starts a call with the sign-in of `authorizer`; while no token is stored it fails (an error, no
    // request) on the main run loop.
    static void start(const std::shared_ptr<TokenAuthorizer>& authorizer, URLRequest request,
                      std::vector<std::string> origins, CloudCall::Completion done,
                      CloudCall::Retryable retryable = CloudCall::throttled);

    std::string accessToken() override;
    void refreshAccessToken(std::function<void(RefreshOutcome)> done) override;
    void authorizationRefused() override;

    // A token endpoint's answer laid over `previous`: none without an access token or any refresh
    // token, or with a member of another type; a missing refresh token, expiry or account keeps the
    // previous one.
    static std::optional<StoredTokens> tokensFromAnswer(const std::string& body, const StoredTokens& previous);
    // How a refresh call ended, given whether its tokens were stored.
    static RefreshOutcome outcomeOf(const CloudAnswer& answer, bool stored);

private:
    TokenStore store_;
    RefreshRequest refreshRequest_;
    std::function<void()> signedOut_;
    TokenRefresh refresh_;
    std::shared_ptr<int> refreshCount_ = std::make_shared<int>(0);
};

} // namespace morvelt
