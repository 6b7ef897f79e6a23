/*
 * Builds the paths of one store's local copies under <cache>/<store>. The remote key is escaped
 * into one folder name, or hashed when that form is unusable, and the display name is turned into
 * one file name. Also makes and removes these folders and hands out temporary paths under the
 * root. Only prepare reports a file-system failure.
 */
#include "cloud/common/LocalCopy.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/UUID.h"

#include <openssl/evp.h>

#include <cctype>

namespace morvelt {

namespace {

// The SHA-256 digest as 64 lowercase hex characters.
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

LocalCopy::LocalCopy(const std::string& cacheFolder, const std::string& store) :
    root_(Path::stringByAppendingPathComponent(cacheFolder, store))
{
}

std::string LocalCopy::safeName(const std::string& name)
{
    // These would name the key folder itself or its parent.
    if (name.empty() || name == "." || name == "..") return "_";
    std::string safe = name;
    for (char& c : safe)
        if (c == '/' || c == '\0') c = '_';
    return safe;
}

std::string LocalCopy::keyFolder(const std::string& key)
{
    std::string trimmed = key;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : trimmed) {
        // Everything outside the unreserved set, '/' and '%' included, is escaped, so different
        // keys give different names; "a/b" becomes "a%2Fb".
        if (isUnreserved(c)) {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    // Example: 67 bytes that all need escaping give 201 characters and are hashed; "." and ".."
    // would be special names.
    if (escaped.empty() || escaped.size() > maximumReadableName || escaped == "." || escaped == "..")
        return sha256Hex(trimmed);
    return escaped;
}

std::string LocalCopy::pathFor(const std::string& key, const std::string& displayName) const
{
    return Path::stringByAppendingPathComponent(Path::stringByAppendingPathComponent(root_, keyFolder(key)),
                                                safeName(displayName));
}

bool LocalCopy::prepare(const std::string& copyPath) const
{
    auto made = FileManager::createFolder(Path::stringByDeletingLastPathComponent(copyPath));
    // A failure is logged and answered as false.
    if (!made) Log::line("LocalCopy", "Could not make the folder of a local copy: " + made.error().message);
    return made.ok();
}

void LocalCopy::drop(const std::string& key) const
{
    (void)FileManager::removeItem(Path::stringByAppendingPathComponent(root_, keyFolder(key)));
}

void LocalCopy::dropAll() const
{
    (void)FileManager::removeItem(root_);
}

std::string LocalCopy::temporaryFile() const
{
    const std::string folder = Path::stringByAppendingPathComponent(root_, "new");
    (void)FileManager::createFolder(folder);
    return Path::stringByAppendingPathComponent(folder, UUID::random().UUIDString());
}

} // namespace morvelt
