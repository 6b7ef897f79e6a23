/*
 * Keeps one service's tokens as a JSON object in a single keychain item named after the service.
 * store writes all four members through replace, load reads the item back and parses it, and
 * remove deletes it. An item that is missing or does not parse reads as signed out.
 */
#include "cloud/common/TokenStore.h"

#include "cloud/common/JsonFields.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"

#include <nlohmann/json.hpp>

namespace morvelt {

TokenStore::TokenStore(std::string service) : itemName_("Morvelt: " + std::move(service)) {}

std::optional<StoredTokens> TokenStore::load() const
{
    auto read = Keychain::shared()->read(itemName_);
    // A failed read and an absent item both give none.
    if (!read || !*read) return std::nullopt;
    auto tokens = parse(**read);
    // Left as it is: a new sign-in replaces it.
    if (!tokens) Log::line("TokenStore", "The keychain item " + itemName_ + " is not readable: signed out");
    return tokens;
}

std::optional<StoredTokens> TokenStore::parse(const std::string& text)
{
    auto json = nlohmann::json::parse(text, nullptr, false);
    JsonFields fields(json);
    StoredTokens tokens;
    tokens.accessToken = fields.text("access_token");
    tokens.refreshToken = fields.text("refresh_token");
    // expires_at is read as a number, matching the double that store writes.
    tokens.expiresAt = fields.number("expires_at");
    tokens.accountID = fields.text("account_id");
    if (!fields.ok()) return std::nullopt;
    return tokens;
}

bool TokenStore::store(const StoredTokens& tokens) const
{
    nlohmann::json json = {{"access_token", tokens.accessToken},
                           {"refresh_token", tokens.refreshToken},
                           {"expires_at", tokens.expiresAt},
                           {"account_id", tokens.accountID}};
    // Written as one JSON text; on failure only the item name goes into the log.
    auto stored = Keychain::shared()->replace(itemName_, json.dump());
    if (!stored) Log::line("TokenStore", "Could not store the keychain item " + itemName_);
    return stored.ok();
}

// The keychain's result is dropped, so removing an item that is not there is not reported.
void TokenStore::remove() const
{
    (void)Keychain::shared()->remove(itemName_);
}

} // namespace morvelt
