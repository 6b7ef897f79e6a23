#include "browser/ArchiveTarget.h"

#include "browser/FileVC.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <functional>

namespace morvelt {

namespace {

// Bounds the numbered rule, so that a folder that answers EEXIST for everything cannot keep a job busy.
constexpr int MaxCandidates = 10000;

Result<std::string> claimFirstFree(const std::string& folder, const std::string& first,
                                   const std::function<Result<void>(const std::string& path)>& claim)
{
    std::string name = first;
    for (int attempt = 0; attempt < MaxCandidates; ++attempt, name = FileVC::nextNumberedName(name)) {
        if (!FileManager::isSafeComponent(name)) return Error{"Not one path component: " + name, EINVAL};
        const std::string path = Path::stringByAppendingPathComponent(folder, name);
        auto claimed = claim(path);
        if (claimed) return path;
        if (claimed.error().code != EEXIST) return claimed.error();
    }
    return Error{"No free name for " + first + " in " + folder, EEXIST};
}

} // namespace

std::string ArchiveTarget::extractionFolderName(const std::string& archiveName)
{
    const std::string stem = Path::stringByDeletingPathExtension(archiveName);
    if (FileManager::isSafeComponent(stem)) return stem;
    return stem + " 1"; // not through the extension rule: ".." has none
}

Result<std::string> ArchiveTarget::claimFolder(const std::string& folder, const std::string& first)
{
    return claimFirstFree(folder, first,
                          [](const std::string& path) { return FileManager::createFolder(path, Intermediates::No); });
}

Result<std::string> ArchiveTarget::claimByRenaming(const std::string& finished, const std::string& folder,
                                                   const std::string& first)
{
    return claimFirstFree(folder, first,
                          [&](const std::string& path) { return FileManager::renameItem(finished, path); });
}

} // namespace morvelt
