/*
 * Keeps the Box account in two places: the token pair in the token store, and the user as JSON in
 * the app's Documents folder. save checks the user file first, stores the tokens, then writes the
 * file atomically with mode 0600; isSignedIn needs both to read back.
 */
#include "cloud/box/BoxAccount.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <sys/stat.h>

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
    // A stored pair with either token empty counts as no tokens, so isSignedIn answers NO then.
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

bool BoxAccount::userFileIsOursOrAbsent()
{
    struct stat st;
    // lstat judges a symbolic link at the path itself, not its target; any failure other than
    // ENOENT answers NO.
    if (::lstat(userFilePath().c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false; // a folder or link of that name is the user's
    auto text = FileManager::readRegularFile(userFilePath());
    return text.ok() && BoxAnswers::user(text.value()).has_value();
}

bool BoxAccount::save(const BoxUser& user, const BoxTokens& tokens)
{
    if (!userFileIsOursOrAbsent()) return false;
    return storeTokens(tokens) && FileManager::writeAtomically(userFilePath(), BoxAnswers::userJSON(user), 0600).ok();
}

void BoxAccount::signOut()
{
    tokenStore().remove();
    forgetUser();
}

void BoxAccount::forgetUser()
{
    struct stat st;
    // Nothing at the path means nothing to remove; otherwise only a readable user record is
    // deleted.
    if (::lstat(userFilePath().c_str(), &st) != 0 || !userFileIsOursOrAbsent()) return;
    (void)FileManager::removeItem(userFilePath());
}

} // namespace morvelt
