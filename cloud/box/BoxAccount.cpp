#include "cloud/box/BoxAccount.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"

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
    auto stored = tokenStore().load();
    if (!stored || stored->accessToken.empty() || stored->refreshToken.empty()) return std::nullopt;
    return BoxTokens{stored->accessToken, stored->refreshToken};
}

bool BoxAccount::storeTokens(const BoxTokens& tokens)
{
    StoredTokens stored;
    stored.accessToken = tokens.accessToken;
    stored.refreshToken = tokens.refreshToken;
    return tokenStore().store(stored);
}

bool BoxAccount::save(const BoxUser& user, const BoxTokens& tokens)
{
    return storeTokens(tokens) && FileManager::writeAtomically(userFilePath(), BoxAnswers::userJSON(user), 0600).ok();
}

void BoxAccount::signOut()
{
    tokenStore().remove();
    forgetUser();
}

void BoxAccount::forgetUser()
{
    (void)FileManager::removeItem(userFilePath());
}

} // namespace morvelt
