#pragma once

#include <string>

namespace morvelt {

// The process-wide Yandex Disk authorization value ("OAuth " and the access token), shared by every
// Yandex Disk browser, and its store: the keychain item the sign-in return writes, with the value
// earlier versions kept in the user defaults moved into the keychain on first read. The value is never
// logged. Main thread only.
class YandexAuthorization {
public:
    // The value in use; empty until read or after it was refused.
    static const std::string& value();
    // Reads the stored value into the process value when that is empty, and answers it.
    static const std::string& load();
    // Reads the stored value again (after a sign-in return), replacing the process value.
    static const std::string& reload();
    // Forgets the value everywhere: the keychain item, the old user default and the process value.
    static void clear();

private:
    static std::string& current();
    static std::string readStore();
};

} // namespace morvelt
