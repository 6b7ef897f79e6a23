#pragma once

#include "cloud/common/BrowserSignInFlow.h"
#include "cloud/gdrive/GoogleDriveRequests.h"

#include <cstdint>
#include <memory>
#include <string>

namespace morvelt {

class OAuthLoopback;

// The Google Drive sign-in: the installed-app code flow in the system browser with PKCE, a fresh
// `state` and a loopback redirect on a free port; the exchanged token pair is stored
// (GoogleAuthorization) before the attempt reports SignedIn. An `error` return or a refused code is
// Refused. Main thread only.
class GoogleSignInFlow final : public BrowserSignInFlow, public std::enable_shared_from_this<GoogleSignInFlow> {
public:
    struct Credentials {
        std::string clientID;
        std::string clientSecret;
    };
    static std::shared_ptr<GoogleSignInFlow> create(GoogleDriveEndpoints endpoints, Credentials credentials);
    static std::shared_ptr<GoogleSignInFlow> fromSettings();

    std::string begin(Done done) override;
    void abandon() override;

private:
    GoogleSignInFlow(GoogleDriveEndpoints endpoints, Credentials credentials) :
        endpoints_(std::move(endpoints)),
        credentials_(std::move(credentials))
    {
    }
    void codeArrived(uint64_t attempt, const std::string& code);
    void end(uint64_t attempt, SignInOutcome outcome);

    GoogleDriveEndpoints endpoints_;
    Credentials credentials_;
    std::shared_ptr<OAuthLoopback> loopback_;
    std::string verifier_;
    std::string redirectURI_;
    Done done_;
    uint64_t attempt_ = 0;
};

} // namespace morvelt
