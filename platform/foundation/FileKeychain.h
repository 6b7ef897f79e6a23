#pragma once

#include "platform/foundation/Keychain.h"

#include <functional>

namespace morvelt {

// A keychain kept as a JSON object in one file that only the user may read or write (mode 0600),
// rewritten atomically on every change. The file is read at every operation, so instances on the
// same file agree.
//
// A file that cannot be read whole (a damaged item, a damaged object, or something other than a small
// regular file) is never written over: its readable items are still answered, every other name is an
// error (it may be among the lost items), and the first change moves the file aside to
// "<file>.damaged" (or "<file>.damaged-N") before a new file with the readable items is written.
// While a damaged file lies aside, names absent from the new file stay errors rather than absent, so
// a lost passcode is never taken for none; removing (or repairing and putting back) the damaged file
// ends that. The damage is logged once per instance. A file that cannot be read for another reason
// (permissions, no descriptor left) fails the operation and is left alone.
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
    Result<void> change(const std::function<void(Items&)>& edit);
    Result<void> putDamagedFileAside();
    bool damagedFileAside() const;

    std::string path_;
    bool damageReported_ = false;
};

} // namespace morvelt
