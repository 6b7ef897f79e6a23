#pragma once

#include "platform/foundation/Keychain.h"

namespace morvelt {

// A keychain kept as a JSON object in one file that only the user may read or write (mode 0600),
// rewritten atomically on every change. The file is read at every operation, so instances on the
// same file agree. A damaged file is logged and read as empty.
class FileKeychain final : public Keychain {
public:
    explicit FileKeychain(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

protected:
    // Keychain
    Result<std::optional<std::string>> readItem(const std::string& name) override;
    Result<void> storeItem(const std::string& name, const std::string& value) override;
    Result<void> removeItem(const std::string& name) override;

private:
    struct Items;
    Result<Items> load();
    Result<void> save(const Items& items);

    std::string path_;
};

} // namespace morvelt
