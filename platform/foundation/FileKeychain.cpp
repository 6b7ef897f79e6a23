#include "platform/foundation/FileKeychain.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/stat.h>

namespace morvelt {

struct FileKeychain::Items {
    nlohmann::json object = nlohmann::json::object();
};

Result<FileKeychain::Items> FileKeychain::load()
{
    Items items;
    // Only a small regular file is read, never through a link: the file is rewritten by rename.
    auto content = FileManager::readStateFile(path_, FollowLinks::No);
    if (!content) {
        if (content.error().code == ENOENT) return items;
        Log::line("FileKeychain", "Cannot read the keychain file: " + content.error().message);
        return content.error();
    }
    // Whoever made the file with wider permissions, it must not stay readable by others.
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        Log::line("FileKeychain", "Restricting the permissions of " + path_);
        ::chmod(path_.c_str(), 0600);
    }
    auto parsed = nlohmann::json::parse(*content, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        Log::line("FileKeychain", "Ignoring damaged keychain file " + path_);
        return items;
    }
    for (auto& [name, value] : parsed.items())
        if (value.is_string()) items.object[name] = value;
    return items;
}

Result<void> FileKeychain::save(const Items& items)
{
    std::string text;
    try {
        text = items.object.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return Error{"Cannot store a name or value that is not UTF-8 text", EINVAL};
    }
    return FileManager::writeAtomically(path_, text, 0600);
}

Result<std::optional<std::string>> FileKeychain::readItem(const std::string& name)
{
    auto items = load();
    if (!items) return items.error();
    auto it = items->object.find(name);
    if (it == items->object.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->get<std::string>());
}

Result<void> FileKeychain::storeItem(const std::string& name, const std::string& value)
{
    auto items = load();
    if (!items) return items.error();
    items->object[name] = value;
    return save(*items);
}

Result<void> FileKeychain::removeItem(const std::string& name)
{
    auto items = load();
    if (!items) return items.error();
    if (!items->object.erase(name)) return {};
    return save(*items);
}

} // namespace morvelt
