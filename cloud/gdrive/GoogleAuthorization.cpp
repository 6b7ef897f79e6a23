#include "cloud/gdrive/GoogleAuthorization.h"

#include <nlohmann/json.hpp>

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
    return tokenStore().store({tokens.accessToken, tokens.refreshToken});
}

void GoogleAuthorization::signOut()
{
    tokenStore().remove();
}

std::optional<GoogleTokens> GoogleAuthorization::parse(const std::string& body, const std::string& previousRefresh)
{
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    GoogleTokens tokens{value.value("access_token", ""), value.value("refresh_token", previousRefresh)};
    if (tokens.accessToken.empty() || tokens.refreshToken.empty()) return std::nullopt;
    return tokens;
}

} // namespace morvelt
