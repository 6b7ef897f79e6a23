/*
 * Checks that a handed-over file URL names a direct entry of the hand-over folder, then moves that
 * entry into the inbox under a free name. entryPath compares the resolved real parent with the
 * resolved folder and answers the path built from the resolved folder; moveIntoInbox takes that
 * path and retries on name clashes a bounded number of times.
 */
#include "shell/HandedOverDocument.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/HandOverFolder.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/URL.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

namespace morvelt {

namespace {

std::optional<std::string> resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    // realpath resolves symbolic links and ".." parts and fails for a path that does not exist,
    // which yields nullopt.
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

} // namespace

Result<std::string> HandedOverDocument::entryPath(const URL& url, const std::string& handOverFolder)
{
    if (!url.isFileURL()) return Error{"not a file URL"};
    auto path = url.filePath();
    if (!path || path->empty() || path->back() == '/') return Error{"no file named"};
    const std::string name = Path::lastPathComponent(*path);
    // The parent keeps its trailing slash: "/d/Inbox/x.pdf" gives the name "x.pdf" and the parent
    // "/d/Inbox/"; a bare name gives an empty parent, which is resolved as ".".
    const std::string parent = path->substr(0, path->size() - name.size());
    if (!FileManager::isSafeComponent(name)) return Error{"not one name"};
    auto realParent = resolved(parent.empty() ? "." : parent);
    auto realFolder = resolved(handOverFolder);
    // Both sides are resolved, so different spellings of the same folder compare equal.
    if (!realParent || !realFolder || *realParent != *realFolder) return Error{"not in the hand-over folder"};
    const std::string entry = Path::stringByAppendingPathComponent(*realFolder, name);
    if (!FileManager::attributesOfItem(entry)) return Error{"no such document"};
    return entry;
}

Result<std::string> HandedOverDocument::moveIntoInbox(const std::string& entry, const std::string& handOverFolder,
                                                      const std::string& inboxFolder)
{
    const std::string name = Path::lastPathComponent(entry);
    std::set<std::string> lost; // names taken between the test and the move
    auto isTaken = [&](const std::string& candidate) {
        // A name in lost counts as taken even when no item exists there now.
        return lost.count(candidate) ||
            FileManager::attributesOfItem(Path::stringByAppendingPathComponent(inboxFolder, candidate));
    };
    std::string target = isTaken(name) ? Path::numberedName(name, isTaken) : name;
    for (int attempt = 0;; ++attempt) {
        const std::string path = Path::stringByAppendingPathComponent(inboxFolder, target);
        auto moved = FileManager::moveItem(entry, path);
        if (moved) {
            // Only an empty hand-over folder the platform made goes: what else is in it (an earlier
            // document whose move failed) stays to be found, and so does a folder the user made.
            HandOverFolder::removeIfEmptied(handOverFolder);
            return path;
        }
        // Only a clash (EEXIST) is retried, at most 101 tries; any other error returns at once and
        // leaves the document in place.
        if (moved.error().code != EEXIST || attempt >= 100) return moved.error();
        lost.insert(target);
        target = Path::numberedName(name, isTaken);
    }
}

} // namespace morvelt
