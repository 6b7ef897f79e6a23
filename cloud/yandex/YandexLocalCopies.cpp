#include "cloud/yandex/YandexLocalCopies.h"

#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/UUID.h"

#include <openssl/evp.h>

namespace morvelt {

namespace {

std::string sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

} // namespace

YandexLocalCopies::YandexLocalCopies(std::string cacheFolder) :
    root_(Path::stringByAppendingPathComponent(cacheFolder, "yandex"))
{
}

std::string YandexLocalCopies::folderName(const std::string& remotePath)
{
    std::string path = remotePath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : path) {
        if (isUnreserved(c)) {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    // A remote path starts with "/", so the escaped form is never "." or "..".
    if (escaped.empty() || escaped.size() > maximumReadableName || escaped == "." || escaped == "..")
        return sha256Hex(path);
    return escaped;
}

std::optional<std::string> YandexLocalCopies::pathFor(const FileObject& file) const
{
    if (!file.path() || !FileManager::isSafeComponent(file.displayName())) return std::nullopt;
    return Path::stringByAppendingPathComponent(Path::stringByAppendingPathComponent(root_, folderName(*file.path())),
                                                file.displayName());
}

bool YandexLocalCopies::prepare(const std::string& copyPath) const
{
    auto made = FileManager::createFolder(Path::stringByDeletingLastPathComponent(copyPath));
    if (!made) Log::line("YandexDiskVC", "Could not make the folder of a local copy: " + made.error().message);
    return made.ok();
}

void YandexLocalCopies::drop(const std::string& remotePath, bool isFolder) const
{
    if (isFolder) return dropAll();
    (void)FileManager::removeItem(Path::stringByAppendingPathComponent(root_, folderName(remotePath)));
}

void YandexLocalCopies::dropAll() const
{
    (void)FileManager::removeItem(root_);
}

std::string YandexLocalCopies::temporaryFile() const
{
    const std::string folder = Path::stringByAppendingPathComponent(root_, "new");
    (void)FileManager::createFolder(folder);
    return Path::stringByAppendingPathComponent(folder, UUID::random().UUIDString());
}

} // namespace morvelt
