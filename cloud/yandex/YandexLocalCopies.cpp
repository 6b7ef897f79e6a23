/*
 * Puts the Yandex rules in front of a LocalCopy kept in the "yandex" folder of the cache. A record
 * has a copy only if it has a path and a display name that is one safe component, and dropping a
 * folder forgets every copy, since copies are kept per file path.
 */
#include "cloud/yandex/YandexLocalCopies.h"

#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"

namespace morvelt {

YandexLocalCopies::YandexLocalCopies(std::string cacheFolder) : copies_(cacheFolder, "yandex") {}

std::optional<std::string> YandexLocalCopies::pathFor(const FileObject& file) const
{
    if (!file.path() || !FileManager::isSafeComponent(file.displayName())) return std::nullopt;
    return copies_.pathFor(*file.path(), file.displayName());
}

bool YandexLocalCopies::prepare(const std::string& copyPath) const
{
    return copies_.prepare(copyPath);
}

void YandexLocalCopies::drop(const std::string& remotePath, bool isFolder) const
{
    if (isFolder) return dropAll();
    copies_.drop(remotePath);
}

void YandexLocalCopies::dropAll() const
{
    copies_.dropAll();
}

std::string YandexLocalCopies::temporaryFile() const
{
    return copies_.temporaryFile();
}

} // namespace morvelt
