#pragma once

#include "platform/foundation/Keychain.h"

#include <map>

namespace morvelt {

// A keychain that lives in memory only, for tests.
class MemoryKeychain final : public Keychain {
protected:
    // Keychain
    Result<std::optional<std::string>> readItem(const std::string& name) override;
    Result<void> storeItem(const std::string& name, const std::string& value) override;
    Result<void> removeItem(const std::string& name) override;

private:
    std::map<std::string, std::string> items_;
};

} // namespace morvelt
