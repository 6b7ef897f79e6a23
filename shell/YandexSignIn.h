#pragma once

#include "platform/foundation/Result.h"

#include <optional>
#include <string>

namespace morvelt {

class URL;

// The Yandex Disk sign-in: the one-use pending sign-in (the state sent with the authorisation request)
// and the token store ("OAuth " and the access token, in the keychain). A return is taken only while a
// sign-in is pending and its state matches; the token is never logged. Main thread only.
class YandexSignIn {
public:
    // The keychain item that holds "OAuth <token>"; the Yandex Disk browser reads the same.
    static constexpr const char* keychainItem = "Yandex Disk token";
    // A token stored by earlier versions in the user defaults; counts while the keychain holds none.
    static constexpr const char* legacyDefaultsKey = "YANDEX_TOKEN_KEY";

    // Starts a sign-in: answers a new random state to send, replacing any pending one.
    static std::string begin();
    static bool isPending();
    // Forgets a pending sign-in (tests, a cancelled sign-in).
    static void cancel();

    // Whether `url` is a Yandex sign-in return: its scheme is "yandex-" followed by the client
    // identifier setting (never when that setting is empty).
    static bool isSignInReturn(const URL& url);
    // The access token of a sign-in return: the fragment's "access_token" value, unescaped, taken only
    // while a sign-in is pending and the fragment's "state" matches it (the pending sign-in is then used
    // up). None when absent, empty, or not visible ASCII without blanks (it becomes an HTTP header).
    static std::optional<std::string> takeToken(const URL& url);

    // Stores "OAuth <accessToken>" in the keychain, replacing an earlier one.
    static Result<void> storeToken(const std::string& accessToken);
    // The stored "OAuth ..." text: the keychain's, else the legacy user-defaults value.
    static std::optional<std::string> storedToken();
};

} // namespace morvelt
