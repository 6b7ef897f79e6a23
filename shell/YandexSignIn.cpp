/*
 * Keeps one process-wide pending sign-in, with its random state and start time in function-local
 * statics, and turns a returning URL's fragment into a token or an ended sign-in. begin sets the
 * state and takeReturn consumes it only on a matching state. Expiry compares the start time with
 * the OAuth state lifetime. Tokens go to the keychain with an "OAuth " prefix, and reading falls
 * back to a legacy user-defaults value.
 */
#include "shell/YandexSignIn.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/OAuth2.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace morvelt {

namespace {

// Empty when no sign-in is pending; begin overwrites it, and cancel and takeReturn clear it.
std::optional<std::string>& pendingState()
{
    static std::optional<std::string> state;
    return state;
}

// When the pending sign-in began, on the main run loop's clock.
double& pendingSince()
{
    static double since = 0;
    return since;
}

bool pendingExpired()
{
    // A sign-in exactly at the lifetime still counts; only a longer wait expires it.
    return RunLoop::main().now() - pendingSince() > OAuth2::stateLifetime;
}

// The fragment's pairs by name, unescaped; a name that comes twice is ambiguous and maps to none.
std::map<std::string, std::optional<std::string>> fragmentPairs(const std::string& fragment)
{
    std::map<std::string, std::optional<std::string>> pairs;
    size_t start = 0;
    // Looping up to start == size turns an empty fragment or a trailing "&" into one empty pair,
    // which has no "=" and is skipped. Example: "a=1&a=2&b=3" gives a → none, b → "3".
    while (start <= fragment.size()) {
        const size_t end = std::min(fragment.find('&', start), fragment.size());
        const std::string pair = fragment.substr(start, end - start);
        if (const size_t eq = pair.find('='); eq != std::string::npos) {
            auto name = URL::percentUnescape(pair.substr(0, eq));
            auto value = URL::percentUnescape(pair.substr(eq + 1));
            // A pair whose name fails to unescape is dropped; a value that fails to unescape is
            // kept under its name as none.
            if (name) {
                // Once a name is none it stays none, so a third copy cannot revive it.
                if (pairs.count(*name)) pairs[*name] = std::nullopt;
                else pairs[*name] = value;
            }
        }
        start = end + 1;
    }
    return pairs;
}

bool isVisibleAscii(const std::string& text)
{
    // Bytes of 0x80 and above fail whether char is signed or not, as do spaces and control
    // characters.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// An OAuth error code as the service sends it (letters and "_"), safe to log.
bool isPlainCode(const std::string& text)
{
    return !text.empty() && text.size() <= 64 &&
        std::all_of(text.begin(), text.end(), [](char c) { return std::isalpha((unsigned char)c) || c == '_'; });
}

} // namespace

std::string YandexSignIn::begin()
{
    pendingState() = UUID::random().UUIDString();
    pendingSince() = RunLoop::main().now();
    return *pendingState();
}

bool YandexSignIn::isPending()
{
    return pendingState().has_value() && !pendingExpired();
}

bool YandexSignIn::isPending(const std::string& state)
{
    return isPending() && *pendingState() == state;
}

void YandexSignIn::cancel()
{
    pendingState().reset();
}

bool YandexSignIn::isSignInReturn(const URL& url)
{
    const std::string clientID = Settings::current()->string(setting::YandexClientID);
    if (clientID.empty()) return false;
    std::string scheme = "yandex-" + clientID;
    // The expected scheme is compared in lower case: client identifier "AbC1" expects
    // "yandex-abc1".
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return url.scheme() == scheme;
}

YandexSignIn::Return YandexSignIn::takeReturn(const URL& url)
{
    if (!pendingState() || !url.fragment()) return {};
    auto pairs = fragmentPairs(*url.fragment());
    auto state = pairs.find("state");
    // A missing, ambiguous or different state returns before the reset, so the pending sign-in
    // survives a stray return.
    if (state == pairs.end() || !state->second || *state->second != *pendingState()) return {};
    // Reset comes before the expiry check, so an expired return is consumed as well.
    pendingState().reset();
    if (pendingExpired()) return {Return::Kind::Ended, {}, {}};
    // An error return is never a sign-in, whatever else it carries.
    if (auto error = pairs.find("error"); error != pairs.end())
        return {Return::Kind::Ended, {}, error->second && isPlainCode(*error->second) ? *error->second : ""};
    auto token = pairs.find("access_token");
    if (token != pairs.end() && token->second && isVisibleAscii(*token->second))
        return {Return::Kind::Token, *token->second, {}};
    return {Return::Kind::Ended, {}, {}};
}

Result<void> YandexSignIn::storeToken(const std::string& accessToken)
{
    return Keychain::shared()->replace(keychainItem, "OAuth " + accessToken);
}

std::optional<std::string> YandexSignIn::storedToken()
{
    auto stored = Keychain::shared()->read(keychainItem);
    // Only a keychain read that yields a value is answered; otherwise the legacy user-defaults
    // string is returned.
    if (stored && *stored) return **stored;
    return UserDefaults::standardUserDefaults().stringForKey(legacyDefaultsKey);
}

} // namespace morvelt
