#pragma once

#include "cloud/common/TokenStore.h"

#include <optional>
#include <string>

namespace morvelt {

struct GoogleTokens {
    std::string accessToken;
    std::string refreshToken;
};

// The Google Drive authorization: the token pair in the service's TokenStore (the keychain item
// "Morvelt: Google Drive"). It can authorize while a refresh token is stored. Values are never logged.
// Main thread only.
class GoogleAuthorization {
public:
    static TokenStore tokenStore() { return TokenStore("Google Drive"); }

    static bool canAuthorize();
    static std::optional<GoogleTokens> tokens();
    static bool store(const GoogleTokens& tokens);
    static void signOut();
};

} // namespace morvelt
