#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

// How a token refresh ended. Only a refusal by the service (its 400 or 401: `invalid_grant` and the
// like) ends the sign-in; a refresh that failed on the way (no answer, a server fault, a keychain that
// would not store) fails the call and keeps the sign-in for the next one.
enum class RefreshOutcome { Refreshed, Refused, Failed };

// What a cloud call needs of its service's sign-in. Main thread only.
class CloudAuthorizer {
public:
    // The access token to send now; empty when not signed in.
    virtual std::string accessToken() = 0;
    // Gets a new access token after a 401 and calls `done` once with the outcome. Concurrent callers
    // share one refresh (see TokenRefresh).
    virtual void refreshAccessToken(std::function<void(RefreshOutcome)> done) = 0;
    // A refreshed token was refused too, or the refresh was: the sign-in is dead.
    virtual void authorizationRefused() = 0;

protected:
    virtual ~CloudAuthorizer() = default;
};

// One refresh in flight, shared by every caller that asks while it runs. The outcome reaches the
// callers even when this object is gone by then. Main thread only.
class TokenRefresh {
public:
    using Done = std::function<void(RefreshOutcome)>;
    // `exchange` performs the refresh and calls its argument once with the outcome.
    using Exchange = std::function<void(Done)>;

    void request(const Exchange& exchange, Done done);
    bool inFlight() const { return !waiting_->empty(); }

private:
    std::shared_ptr<std::vector<Done>> waiting_ = std::make_shared<std::vector<Done>>();
};

} // namespace morvelt
