#include "cloud/gdrive/GoogleAuthorization.h"

#include "platform/foundation/Keychain.h"

#include <nlohmann/json.hpp>

namespace morvelt {

bool GoogleAuthorization::canAuthorize()
{
    auto stored = tokens();
    return stored && !stored->refreshToken.empty();
}

std::optional<GoogleTokens> GoogleAuthorization::tokens()
{
    auto stored = Keychain::shared()->read(keychainItem);
    if (!stored.ok() || !stored.value()) return std::nullopt;
    return parse(*stored.value());
}

bool GoogleAuthorization::store(const GoogleTokens& tokens)
{
    nlohmann::json value = {{"access_token", tokens.accessToken}, {"refresh_token", tokens.refreshToken}};
    return Keychain::shared()->replace(keychainItem, value.dump()).ok();
}

void GoogleAuthorization::signOut()
{
    (void)Keychain::shared()->remove(keychainItem);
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
