#pragma once

#include "platform/foundation/Result.h"

#include <optional>
#include <string>

namespace morvelt {

class URL;

// The Yandex Disk sign-in: the one-use pending sign-in (the state sent with the authorisation request)
// and the token store ("OAuth " and the access token, in the keychain). A return is taken only while a
// sign-in is pending and its state matches; a pending sign-in lasts as long as the other stores' (the
// OAuth state lifetime on the main run loop's clock). The token is never logged. Main thread only.
class YandexSignIn {
public:
    // The keychain item that holds "OAuth <token>"; the Yandex Disk browser reads the same.
    static constexpr const char* keychainItem = "Yandex Disk token";
    // A token stored by earlier versions in the user defaults; counts while the keychain holds none.
    static constexpr const char* legacyDefaultsKey = "YANDEX_TOKEN_KEY";

    // Starts a sign-in: answers a new random state to send, replacing any pending one.
    static std::string begin();
    static bool isPending();
    // Whether the sign-in that sent `state` is still the pending one and has not expired.
    static bool isPending(const std::string& state);
    // Forgets a pending sign-in (tests, a cancelled sign-in).
    static void cancel();

    // Whether `url` is a Yandex sign-in return: its scheme is "yandex-" followed by the client
    // identifier setting (never when that setting is empty).
    static bool isSignInReturn(const URL& url);
    // What a sign-in return came to.
    struct Return {
        enum class Kind {
            NotTaken, // no sign-in pending, or not its state: an earlier sign-in is left alone
            Token, // the pending sign-in's access token
            Ended, // the pending sign-in's return without a usable token (`error`, or none)
        };
        Kind kind = Kind::NotTaken;
        std::string accessToken; // Token
        std::string error; // Ended: the `error` code when it is a plain one, else empty
    };
    // Takes a sign-in return: its fragment's "state" must match the pending sign-in's. That return
    // ends the pending sign-in whatever it carries, so its state is taken once; an expired sign-in
    // ends without a token. Without an `error`, it
    // gives the "access_token" value, unescaped, when present and visible ASCII without blanks (it
    // becomes an HTTP header); otherwise the sign-in ended without a token.
    static Return takeReturn(const URL& url);

    // Stores "OAuth <accessToken>" in the keychain, replacing an earlier one.
    static Result<void> storeToken(const std::string& accessToken);
    // The stored "OAuth ..." text: the keychain's, else the legacy user-defaults value.
    static std::optional<std::string> storedToken();
};

} // namespace morvelt
