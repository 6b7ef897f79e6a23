/*
 * Stores named secret strings as one JSON object in a file, re-reading the file for every read,
 * store and removal. `load` returns the readable items plus a damage flag. Every write goes
 * through `change`: load, move a damaged file aside, apply the edit, then `save` atomically.
 * `readItem` tells an absent name apart from one that may have been lost, by checking both the
 * loaded file's damage flag and `damagedFileAside` for a set-aside copy. `damageReported_` limits
 * the damage log to one line per instance.
 */
#include "platform/foundation/FileKeychain.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeychainFileItems.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/stat.h>

namespace morvelt {

namespace {

constexpr std::string_view damagedSuffix = ".damaged";

} // namespace

// `readable` holds the items that could be parsed, and `damaged` records that the file could not
// be read whole.
struct FileKeychain::Items {
    std::map<std::string, std::string> readable;
    bool damaged = false;
};

Result<FileKeychain::Items> FileKeychain::load()
{
    Items items;
    // Only a small regular file is read, never through a link: the file is rewritten by rename.
    auto content = FileManager::readStateFile(path_, FollowLinks::No);
    if (!content) {
        const int code = content.error().code;
        // A missing file is an empty keychain, not damage.
        if (code == ENOENT) return items;
        // Something other than a small regular file is damage; any other failure (permissions, no
        // descriptor or memory left) may pass, so it fails this operation and leaves the file alone.
        if (code != EINVAL && code != EFBIG && code != ELOOP) return content.error();
        items.damaged = true;
        // std::exchange returns the previous flag, so only the first damage seen by this instance
        // is logged.
        if (!std::exchange(damageReported_, true))
            Log::line("FileKeychain", "Cannot read the keychain file; it is kept as it is: " + content.error().message);
        return items;
    }
    // Whoever made the file with wider permissions, it must not stay readable by others.
    struct stat st;
    // lstat is used, so a link put in place after the read is not followed. The chmod result is
    // not checked.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        Log::line("FileKeychain", "Restricting the permissions of " + path_);
        ::chmod(path_.c_str(), 0600);
    }
    auto read = KeychainFileItems::read(*content);
    items.readable = std::move(read.readable);
    items.damaged = read.damaged;
    if (items.damaged && !std::exchange(damageReported_, true))
        Log::line("FileKeychain",
                  "The keychain file " + path_ + " is damaged; " + std::to_string(items.readable.size()) +
                      " items can be read, and the file is kept as it is");
    return items;
}

Result<void> FileKeychain::save(const Items& items)
{
    std::string text;
    try {
        // A std::map converts to a JSON object with sorted keys. nlohmann's dump throws when a
        // string is not valid UTF-8.
        text = nlohmann::json(items.readable).dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return Error{"Cannot store a name or value that is not UTF-8 text", EINVAL};
    }
    return FileManager::writeAtomically(path_, text, 0600);
}

bool FileKeychain::damagedFileAside() const
{
    auto names = FileManager::contentsOfDirectory(Path::stringByDeletingLastPathComponent(path_));
    // Any listing failure other than a missing folder answers true, so lookups of absent names
    // stay errors.
    if (!names) return names.error().code != ENOENT; // unknown is taken as there
    const std::string prefix = Path::lastPathComponent(path_) + std::string(damagedSuffix);
    for (const auto& name : *names)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

Result<void> FileKeychain::putDamagedFileAside()
{
    const std::string base = path_ + std::string(damagedSuffix);
    for (int number = 1; number <= 100; ++number) {
        const std::string aside = number == 1 ? base : base + "-" + std::to_string(number);
        auto moved = FileManager::renameItem(path_, aside);
        if (moved) {
            Log::line("FileKeychain", "Kept the damaged keychain file as " + aside);
            return {};
        }
        if (moved.error().code != EEXIST) return moved.error();
    }
    return Error{"No free name to keep the damaged keychain file aside", EEXIST};
}

Result<void> FileKeychain::change(const std::function<void(Items&)>& edit)
{
    auto loaded = load();
    if (!loaded) return loaded.error();
    Items& items = *loaded;
    if (items.damaged) {
        // The damaged file is moved aside before saving, so the write never replaces it. If it
        // cannot be moved, nothing is written.
        if (auto aside = putDamagedFileAside(); !aside) return aside.error();
        items.damaged = false;
    }
    // The edit sees only the items that could be read, and those are all the new file will hold.
    edit(items);
    return save(items);
}

Result<std::optional<std::string>> FileKeychain::readItem(const std::string& name)
{
    auto loaded = load();
    if (!loaded) return loaded.error();
    const Items& items = *loaded;
    // An item that could be read is answered even when the file is damaged.
    if (auto it = items.readable.find(name); it != items.readable.end()) return std::optional<std::string>(it->second);
    // The name may have been among the unreadable items, so answering "absent" could be wrong.
    if (items.damaged) return Error{"The keychain file is damaged; the item cannot be read", EIO};
    if (damagedFileAside())
        return Error{"A damaged keychain file lies beside the keychain; the item may be in it", EIO};
    return std::optional<std::string>();
}

Result<void> FileKeychain::storeItem(const std::string& name, const std::string& value)
{
    // Storing always rewrites the file, even when the value is unchanged.
    return change([&](Items& items) { items.readable[name] = value; });
}

Result<void> FileKeychain::removeItem(const std::string& name)
{
    auto items = load();
    if (!items) return items.error();
    // When the name is absent and the file is whole, nothing is written. `change` then loads the
    // file a second time.
    if (!items->damaged && !items->readable.count(name)) return {};
    return change([&](Items& items) { items.readable.erase(name); });
}

} // namespace morvelt
