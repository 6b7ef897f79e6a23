/*
 * Picks the process-wide keychain and gives every backend the same locked public operations.
 * shared() prefers an override set by setShared(), else makes one default per container home and
 * caches it. The public methods lock the instance mutex, then call the backend hooks.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileKeychain.h"
#include "platform/foundation/SecretServiceKeychain.h"

#include <cerrno>
#include <map>

namespace morvelt {

namespace {

std::mutex keychainMutex;
std::shared_ptr<Keychain> sharedOverride;
std::map<std::string, std::shared_ptr<Keychain>> defaultsByHome;

} // namespace

std::shared_ptr<Keychain> Keychain::shared()
{
    {
        std::lock_guard lock(keychainMutex);
        if (sharedOverride) return sharedOverride;
    }
    // The lock is released around Container::current() and taken again for the cache lookup.
    auto container = Container::current();
    std::lock_guard lock(keychainMutex);
    // Keyed by the container's home, so each container gets its own default, made on first use and
    // then kept.
    auto& keychain = defaultsByHome[container->home()];
    if (!keychain) keychain = makeDefault(*container);
    return keychain;
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard lock(keychainMutex);
    sharedOverride = std::move(keychain);
}

std::shared_ptr<Keychain> Keychain::makeDefault(const Container& container, double probeTimeout)
{
    if (SecretServiceKeychain::isAvailable(probeTimeout))
        return std::make_shared<SecretServiceKeychain>(container.home());
    return std::make_shared<FileKeychain>(container.library() + "/keychain.json");
}

bool Keychain::contains(const std::string& name)
{
    std::lock_guard lock(mutex_);
    auto value = readItem(name);
    // False both for an absent item and for a read that failed.
    return value && value->has_value();
}

Result<std::optional<std::string>> Keychain::read(const std::string& name)
{
    std::lock_guard lock(mutex_);
    return readItem(name);
}

Result<void> Keychain::add(const std::string& name, const std::string& value)
{
    std::lock_guard lock(mutex_);
    // Reading and storing under one lock makes the check and the store one step: two add() calls
    // for the same name cannot both succeed. A failed read is returned as it is.
    auto existing = readItem(name);
    if (!existing) return existing.error();
    if (existing->has_value()) return Error{"A keychain item named " + name + " exists already", EEXIST};
    return storeItem(name, value);
}

Result<void> Keychain::replace(const std::string& name, const std::string& value)
{
    std::lock_guard lock(mutex_);
    return storeItem(name, value);
}

Result<void> Keychain::remove(const std::string& name)
{
    std::lock_guard lock(mutex_);
    return removeItem(name);
}

} // namespace morvelt
