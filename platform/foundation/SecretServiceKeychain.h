#pragma once

#include "platform/foundation/Keychain.h"

namespace morvelt {

// A keychain in the desktop session's keyring (the Secret Service, through libsecret). Items are
// told apart by their name and the container's home, so two containers never share an item.
class SecretServiceKeychain final : public Keychain {
public:
    // Whether a session keyring with a default collection answers within `timeout` seconds. Never
    // touches D-Bus when DBUS_SESSION_BUS_ADDRESS is unset; a bus that does not answer is given up.
    static bool isAvailable(double timeout);

    explicit SecretServiceKeychain(std::string containerHome) : containerHome_(std::move(containerHome)) {}

protected:
    // Keychain
    Result<std::optional<std::string>> readItem(const std::string& name) override;
    Result<void> storeItem(const std::string& name, const std::string& value) override;
    Result<void> removeItem(const std::string& name) override;

private:
    std::string containerHome_;
};

} // namespace morvelt
