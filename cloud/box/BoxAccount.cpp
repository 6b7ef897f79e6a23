#include "cloud/box/BoxAccount.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"

#include <nlohmann/json.hpp>

namespace morvelt {

std::string BoxAccount::userFilePath()
{
    return Container::current()->documents() + "/" + userFileName;
}

bool BoxAccount::isSignedIn()
{
    return user() && tokens();
}

std::optional<BoxUser> BoxAccount::user()
{
    auto text = FileManager::readRegularFile(userFilePath());
    if (!text.ok()) return std::nullopt;
    return BoxAnswers::user(text.value());
}

std::optional<BoxTokens> BoxAccount::tokens()
{
    auto stored = Keychain::shared()->read(keychainItem);
    if (!stored.ok() || !stored.value()) return std::nullopt;
    return BoxAnswers::tokens(*stored.value());
}

bool BoxAccount::storeTokens(const BoxTokens& tokens)
{
    nlohmann::json value = {{"access_token", tokens.accessToken}, {"refresh_token", tokens.refreshToken}};
    return Keychain::shared()->replace(keychainItem, value.dump()).ok();
}

bool BoxAccount::save(const BoxUser& user, const BoxTokens& tokens)
{
    return storeTokens(tokens) && FileManager::writeAtomically(userFilePath(), BoxAnswers::userJSON(user), 0600).ok();
}

void BoxAccount::signOut()
{
    (void)Keychain::shared()->remove(keychainItem);
    (void)FileManager::removeItem(userFilePath());
}

} // namespace morvelt
