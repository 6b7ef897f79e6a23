/*
 * Keeps items in a map, guarded by the base class's mutex. Reading an absent name yields nullopt,
 * storing overwrites, and removing an absent name succeeds.
 */
#include "platform/foundation/MemoryKeychain.h"

namespace morvelt {

Result<std::optional<std::string>> MemoryKeychain::readItem(const std::string& name)
{
    auto it = items_.find(name);
    if (it == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Result<void> MemoryKeychain::storeItem(const std::string& name, const std::string& value)
{
    items_[name] = value;
    return {};
}

Result<void> MemoryKeychain::removeItem(const std::string& name)
{
    items_.erase(name);
    return {};
}

} // namespace morvelt
