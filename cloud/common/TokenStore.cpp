#include "cloud/common/TokenStore.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"

#include <nlohmann/json.hpp>

namespace morvelt {

TokenStore::TokenStore(std::string service) : itemName_("Morvelt: " + std::move(service)) {}

std::optional<StoredTokens> TokenStore::load() const
{
    auto read = Keychain::shared()->read(itemName_);
    if (!read || !*read) return std::nullopt;
    auto json = nlohmann::json::parse(**read, nullptr, false);
    if (!json.is_object()) {
        Log::line("TokenStore", "The keychain item " + itemName_ + " is not readable");
        return std::nullopt;
    }
    StoredTokens tokens;
    tokens.accessToken = json.value("access_token", "");
    tokens.refreshToken = json.value("refresh_token", "");
    tokens.expiresAt = json.value("expires_at", 0.0);
    tokens.accountID = json.value("account_id", "");
    return tokens;
}

bool TokenStore::store(const StoredTokens& tokens) const
{
    nlohmann::json json = {{"access_token", tokens.accessToken},
                           {"refresh_token", tokens.refreshToken},
                           {"expires_at", tokens.expiresAt},
                           {"account_id", tokens.accountID}};
    auto stored = Keychain::shared()->replace(itemName_, json.dump());
    if (!stored) Log::line("TokenStore", "Could not store the keychain item " + itemName_);
    return stored.ok();
}

void TokenStore::remove() const
{
    (void)Keychain::shared()->remove(itemName_);
}

} // namespace morvelt
