#pragma once

#include "cloud/box/BoxAnswers.h"
#include "cloud/box/BoxRequests.h"
#include "cloud/common/BrowserSignInFlow.h"

#include <cstdint>
#include <memory>
#include <string>

namespace morvelt {

class OAuthLoopback;

// The Box sign-in: the authorization code flow in the system browser with a loopback redirect
// (BOX_REDIRECT_URI; port 0 takes a free one) and a fresh `state`; the code is exchanged with the API
// key as client id and BOX_CLIENT_SECRET, the user is read from /users/me, and both are saved
// (BoxAccount) before the attempt reports SignedIn. An `error` return or a refused code is Refused.
// Main thread only.
class BoxSignInFlow final : public BrowserSignInFlow, public std::enable_shared_from_this<BoxSignInFlow> {
public:
    struct Credentials {
        std::string apiKey;
        std::string clientSecret;
        std::string redirectURI;
    };
    static std::shared_ptr<BoxSignInFlow> create(BoxEndpoints endpoints, Credentials credentials);
    // With the endpoints and credentials of the settings.
    static std::shared_ptr<BoxSignInFlow> fromSettings();

    std::string begin(Done done) override;
    void abandon() override;

private:
    BoxSignInFlow(BoxEndpoints endpoints, Credentials credentials) :
        endpoints_(std::move(endpoints)),
        credentials_(std::move(credentials))
    {
    }
    void codeArrived(uint64_t attempt, const std::string& code, const std::string& redirectURI);
    void tokensArrived(uint64_t attempt, const BoxTokens& tokens);
    void end(uint64_t attempt, SignInOutcome outcome);

    BoxEndpoints endpoints_;
    Credentials credentials_;
    std::shared_ptr<OAuthLoopback> loopback_;
    Done done_;
    uint64_t attempt_ = 0; // answers of an abandoned attempt are dropped
};

} // namespace morvelt
