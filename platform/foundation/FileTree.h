#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Result.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// Copies and removes trees of files without holding a descriptor per level: each folder is opened from
// the folder holding the tree by its relative path, never through a link, and closed before the walk
// goes deeper, so the depth of a tree is not bounded by the open-file limit. Every changing step goes
// through FileManager's fault seam. Thread-safe.
class FileTree {
public:
    // Copies the file, link (as a link) or folder tree `from` to the free name `to`. Holes of sparse
    // files stay holes, files linked to each other inside the tree stay linked, and every item gets its
    // source's permission bits and dates; a folder gets its final mode only once its contents are
    // written. Stops with ECANCELED when `stop` becomes true. On failure nothing of the copy is left:
    // its folders get write permission back before they are emptied. Links inside a folder tree are
    // copied as links or left out, as `links` says.
    static Result<void> copy(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                             LinksInside links = LinksInside::Copy);

    // Removes the file, link or folder tree at `path`; links are removed, never followed. With
    // `makeWritable` (for a tree the caller made, or one it replaced) each folder is given write
    // permission before it is emptied.
    static Result<void> remove(const std::string& path, bool makeWritable);
    // The same for `path` below the folder `root`, walking from `root` one name at a time without
    // following links (see FileManager::removeOwnItemBelow).
    static Result<void> removeBeneath(const std::string& root, const std::string& path, bool makeWritable);
    // The folder `path` (`root` itself or a folder below it), opened for walking only (O_PATH) from `root`
    // one name at a time without following a link: EINVAL for a path that is not plainly below `root`,
    // ELOOP for a link on the way.
    static Result<FileDescriptor> openFolderBeneath(const std::string& root, const std::string& path);

    // Whether this user can remove the tree at `path` whole: every folder in it can be read and emptied,
    // as it is or once its owner (this user) gives it write permission, and a folder with the sticky bit
    // that is not this user's holds only this user's items. Folders of this user that it cannot read are
    // looked into too (given read permission for the look, then their mode back). Fails with EACCES
    // naming the first item that would stay; changes nothing else. Root passes.
    static Result<void> checkRemovable(const std::string& path);

    // The names in the folder open at `fd` ("." and ".." left out); `fd` stays open.
    static Result<std::vector<std::string>> namesIn(int fd, std::string_view pathForErrors);
};

} // namespace morvelt
