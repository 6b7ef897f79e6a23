#pragma once

#include "cloud/box/BoxAnswers.h"
#include "cloud/common/TokenStore.h"

#include <optional>
#include <string>

namespace morvelt {

// The signed-in Box account: its token pair in the service's TokenStore (the keychain item "Morvelt:
// Box") and its user (no token) in Documents/"BoxUsernameInfo.bin" (JSON, 0600, written atomically).
// Main thread only.
class BoxAccount {
public:
    static constexpr const char* userFileName = "BoxUsernameInfo.bin";

    static TokenStore tokenStore() { return TokenStore("Box"); }
    static std::string userFilePath();
    // YES when a user and a token pair are saved.
    static bool isSignedIn();
    static std::optional<BoxUser> user();
    static std::optional<BoxTokens> tokens();
    // Stores a token pair (a rotated one replaces the old pair before it is used).
    static bool storeTokens(const BoxTokens& tokens);
    // Saves a completed sign-in: the tokens, then the user; NO when an item of the user's holds the name.
    static bool save(const BoxUser& user, const BoxTokens& tokens);
    // Forgets the account: the keychain item and the user file.
    static void signOut();
    // Removes the user file (after the keychain item went), only when it is a regular file holding a
    // user record: an item of the user's under that name stays.
    static void forgetUser();
    // YES when nothing is at the user file's path, or a regular file holding a user record written by
    // this class; a sign-in never writes over anything else.
    static bool userFileIsOursOrAbsent();
};

} // namespace morvelt
