/*
 * Holds the process-wide authorization value in a function-local static and fills it from the
 * keychain, with the legacy user default as a fallback. load reads the store only while the value
 * is empty, reload always reads it again, and clear empties the value and both stores. A legacy
 * value found on read is written into the keychain, and it is removed from the defaults only when
 * that write succeeds, so a failed move leaves it readable on the next read.
 */
#include "cloud/yandex/YandexAuthorization.h"

#include "shell/YandexSignIn.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace morvelt {

std::string& YandexAuthorization::current()
{
    static std::string value;
    return value;
}

const std::string& YandexAuthorization::value()
{
    return current();
}

const std::string& YandexAuthorization::load()
{
    if (current().empty()) current() = readStore();
    return current();
}

const std::string& YandexAuthorization::reload()
{
    current() = readStore();
    return current();
}

void YandexAuthorization::clear()
{
    current().clear();
    if (auto removed = Keychain::shared()->remove(YandexSignIn::keychainItem); !removed)
        Log::line("YandexDiskVC", "Could not remove the stored token: " + removed.error().message);
    UserDefaults::standardUserDefaults().removeObjectForKey(YandexSignIn::legacyDefaultsKey);
}

std::string YandexAuthorization::readStore()
{
    auto keychain = Keychain::shared();
    // The keychain value counts only when the read succeeded, found an item and that item is
    // non-empty; otherwise the legacy default is tried.
    if (auto stored = keychain->read(YandexSignIn::keychainItem); stored && *stored && !(*stored)->empty())
        return **stored;
    auto& defaults = UserDefaults::standardUserDefaults();
    auto legacy = defaults.stringForKey(YandexSignIn::legacyDefaultsKey);
    if (!legacy || legacy->empty()) return {};
    // The old default leaves the user defaults only once the keychain holds it.
    if (keychain->replace(YandexSignIn::keychainItem, *legacy))
        defaults.removeObjectForKey(YandexSignIn::legacyDefaultsKey);
    else Log::line("YandexDiskVC", "Could not move the stored token into the keychain");
    return *legacy;
}

} // namespace morvelt
