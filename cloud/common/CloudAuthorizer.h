#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvelt {

// What a cloud call needs of its service's sign-in. Main thread only.
class CloudAuthorizer {
public:
    // The access token to send now; empty when not signed in.
    virtual std::string accessToken() = 0;
    // Gets a new access token after a 401 and calls `done` with whether it did. Concurrent callers share
    // one refresh (see TokenRefresh).
    virtual void refreshAccessToken(std::function<void(bool)> done) = 0;
    // A refreshed token was refused too, or the refresh was: the sign-in is dead.
    virtual void authorizationRefused() = 0;

protected:
    virtual ~CloudAuthorizer() = default;
};

// One refresh in flight, shared by every caller that asks while it runs. Main thread only.
class TokenRefresh {
public:
    // `exchange` performs the refresh and calls its argument once with the outcome.
    using Exchange = std::function<void(std::function<void(bool)>)>;

    void request(const Exchange& exchange, std::function<void(bool)> done);
    bool inFlight() const { return !waiting_.empty(); }

private:
    std::vector<std::function<void(bool)>> waiting_;
};

} // namespace morvelt
