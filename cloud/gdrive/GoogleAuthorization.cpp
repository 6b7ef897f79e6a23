/*
 * Keeps the Google Drive token pair in the service's token store. A stored pair counts only when
 * both tokens are non-empty, so canAuthorize, which reads through tokens(), is true only in that
 * case.
 */
#include "cloud/gdrive/GoogleAuthorization.h"

namespace morvelt {

bool GoogleAuthorization::canAuthorize()
{
    auto stored = tokens();
    return stored && !stored->refreshToken.empty();
}

std::optional<GoogleTokens> GoogleAuthorization::tokens()
{
    auto stored = tokenStore().load();
    if (!stored || stored->accessToken.empty() || stored->refreshToken.empty()) return std::nullopt;
    return GoogleTokens{stored->accessToken, stored->refreshToken};
}

bool GoogleAuthorization::store(const GoogleTokens& tokens)
{
    StoredTokens stored;
    stored.accessToken = tokens.accessToken;
    stored.refreshToken = tokens.refreshToken;
    return tokenStore().store(stored);
}

void GoogleAuthorization::signOut()
{
    tokenStore().remove();
}

} // namespace morvelt
