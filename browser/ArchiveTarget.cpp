/*
 * Gives archive jobs' results a visible name without replacing or merging into anything.
 * claimFirstFree tries the first name and then its numbered successors, calling an exclusive claim
 * on each path until one succeeds. It goes on only while the claim answers EEXIST. claimFolder's
 * claim is a single-level mkdir; claimByRenaming's claim is a rename of a finished item.
 * extractThenName and packThenName first build their result at a hidden path beside the place,
 * registered with PendingTemporary. They check the stop flag, and claim a visible name only when
 * the work is complete and not stopped. Otherwise they remove what they built.
 */
#include "browser/ArchiveTarget.h"

#include "browser/FileVC.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <functional>

namespace morvelt {

namespace {

// Bounds the numbered rule, so that a folder that answers EEXIST for everything cannot keep a job busy.
constexpr int MaxCandidates = 10000;

// Every candidate, the first included, must be one safe component, or the walk ends with EINVAL.
// After MaxCandidates answers of EEXIST it ends with EEXIST.
Result<std::string> claimFirstFree(const std::string& folder, const std::string& first,
                                   const std::function<Result<void>(const std::string& path)>& claim)
{
    std::string name = first;
    for (int attempt = 0; attempt < MaxCandidates; ++attempt, name = FileVC::nextNumberedName(name)) {
        if (!FileManager::isSafeComponent(name)) return Error{"Not one path component: " + name, EINVAL};
        const std::string path = Path::stringByAppendingPathComponent(folder, name);
        auto claimed = claim(path);
        if (claimed) return path;
        // Any other error, such as a refused permission, is returned at once, because a different
        // name would not help.
        if (claimed.error().code != EEXIST) return claimed.error();
    }
    return Error{"No free name for " + first + " in " + folder, EEXIST};
}

} // namespace

std::string ArchiveTarget::extractionFolderName(const std::string& archiveName)
{
    const std::string stem = Path::stringByDeletingPathExtension(archiveName);
    if (FileManager::isSafeComponent(stem)) return stem;
    // For example, "a.zip" gives "a", while "..zip" leaves "." and so starts at ". 1".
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

Result<std::string> ArchiveTarget::extractThenName(
    const std::string& folder, const std::string& first,
    const std::function<bool(const std::string& target, TargetFolder kind, Stop stop)>& extract)
{
    // Checked here too, because the hidden path is built from `place` before claimFirstFree checks
    // anything.
    if (!FileManager::isSafeComponent(first)) return Error{"Not one path component: " + first, EINVAL};
    const std::string place = Path::stringByAppendingPathComponent(folder, first);
    std::string hidden;
    // A taken hidden path is retried. After attempt 100 (101 tries) or any error other than
    // EEXIST, that error is returned.
    for (int attempt = 0;; ++attempt) {
        hidden = FileManager::temporaryPathBeside(place, "extract");
        auto made = FileManager::createFolder(hidden, Intermediates::No);
        if (made) break;
        if (made.error().code != EEXIST || attempt == 100) return made.error();
    }
    {
        PendingTemporary pending(hidden);
        const Stop stop = PendingTemporary::stopFlag();
        // The stop flag is read again after a successful extract, so a run that finished while a
        // quit came in is still discarded.
        if (extract(hidden, TargetFolder::PrivateToThisRun, stop) && !stop->load()) {
            auto claimed = claimByRenaming(hidden, folder, first);
            if (claimed) return claimed;
            // If no name can be claimed, the run falls through to removing the hidden folder.
            Log::line("ArchiveTarget", "Cannot name the extracted folder: " + claimed.error().message);
        }
        // What the run made goes with the folder, whatever modes the archive gave its folders.
        auto removed = FileManager::removeOwnItem(hidden);
        if (!removed) Log::line("ArchiveTarget", removed.error().message);
    }
    // Every failure ends with this EIO error; the underlying reason goes only to the log.
    return Error{"Could not extract into " + place, EIO};
}

Result<std::string> ArchiveTarget::packThenName(const std::string& folder, const std::string& first,
                                                const std::function<bool(const std::string& archive, Stop stop)>& pack)
{
    const std::string finished =
        FileManager::temporaryPathBeside(Path::stringByAppendingPathComponent(folder, first), "zip");
    PendingTemporary pending(finished);
    const Stop stop = PendingTemporary::stopFlag();
    // A partial or stopped archive is removed, and any error from that removal is ignored.
    if (!pack(finished, stop) || stop->load()) {
        (void)FileManager::removeItem(finished);
        return Error{"Could not pack " + first, EIO};
    }
    auto claimed = claimByRenaming(finished, folder, first);
    // claimByRenaming leaves `finished` in place when it fails, so it is removed here.
    if (!claimed) (void)FileManager::removeItem(finished);
    return claimed;
}

} // namespace morvelt
