#pragma once

#include "platform/foundation/Result.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace morvelt {

class Container;

// Named secret texts of the application (tokens, the passcode), kept by one of several backends.
//
// Operations are serialized per instance, so add() claims a name atomically. Item values are never
// logged or put into errors. Thread-safe.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The keychain in use: the one set by setShared(), else the default for the current container
    // (chosen once per container).
    static std::shared_ptr<Keychain> shared();
    // Tests put a MemoryKeychain here; nullptr returns to the default.
    static void setShared(std::shared_ptr<Keychain> keychain);
    // The session keyring when one answers within `probeTimeout` seconds, else a file readable only by
    // the user in the container's Library/ (never in Documents/).
    static std::shared_ptr<Keychain> makeDefault(const Container& container, double probeTimeout = 2.0);

    bool contains(const std::string& name);
    // The item's value, nullopt when there is none.
    Result<std::optional<std::string>> read(const std::string& name);
    // Stores a new item; fails when the name is taken.
    Result<void> add(const std::string& name, const std::string& value);
    // Stores the item whether or not it exists.
    Result<void> replace(const std::string& name, const std::string& value);
    // Deletes the item; deleting an absent item succeeds.
    Result<void> remove(const std::string& name);

protected:
    // Backends; called with the instance's mutex held.
    virtual Result<std::optional<std::string>> readItem(const std::string& name) = 0;
    virtual Result<void> storeItem(const std::string& name, const std::string& value) = 0;
    virtual Result<void> removeItem(const std::string& name) = 0;

private:
    std::mutex mutex_;
};

} // namespace morvelt
