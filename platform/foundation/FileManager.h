#pragma once

#include "platform/foundation/Result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace morvelt {

enum class FileType { File, Folder, Link, Other };
enum class FollowLinks { No, Yes };
enum class Intermediates { No, Yes };
// What a copy does with the links inside a tree: copies them as links, or leaves them out.
enum class LinksInside { Copy, LeaveOut };

struct FileAttributes {
    FileType type = FileType::Other;
    uint64_t size = 0;
    std::chrono::system_clock::time_point modificationDate;
    mode_t permissions = 0; // the permission bits (07777)
};

// File system helpers in their safe forms: nothing is replaced silently, links inside a tree are never
// followed, and a failed operation leaves no half-made target behind. Paths are plain byte strings;
// names from outside must pass isSafeComponent() before they are joined into a path. Thread-safe.
class FileManager {
public:
    // The process's file-creation mask, read without changing it; 022 when the kernel does not say.
    static mode_t processUmask();

    // The names in a folder, unsorted, hidden names included ("." and ".." excluded). Entries that are
    // links are listed as names, not resolved.
    static Result<std::vector<std::string>> contentsOfDirectory(const std::string& path);
    // The same with whether each entry is a folder (a link to a folder counts), read from the folder
    // itself where the file system tells the kind, so only links and unknown kinds cost a stat.
    struct FolderEntry {
        std::string name;
        bool isFolder = false;
    };
    static Result<std::vector<FolderEntry>> folderEntries(const std::string& path);

    // Existence and kind, following links (a dangling link does not exist).
    static bool fileExists(const std::string& path);
    static bool isFolder(const std::string& path);
    // Whether anything at all is at `path`, a dangling link included (links are not followed).
    static bool somethingAt(const std::string& path);
    static Result<FileAttributes> attributesOfItem(const std::string& path, FollowLinks follow = FollowLinks::No);

    // With Intermediates::Yes, makes missing parents and succeeds when the folder exists already.
    // With Intermediates::No it is an exclusive claim: fails when anything exists at `path`.
    static Result<void> createFolder(const std::string& path, Intermediates intermediates = Intermediates::Yes);

    // Removes a file, link or folder tree. Links are removed, never followed.
    static Result<void> removeItem(const std::string& path);
    // The same for an item this process made (a temporary): its folders get write permission back
    // before they are emptied, so read-only folders copied into it do not keep it alive.
    static Result<void> removeOwnItem(const std::string& path);
    // The same for the item at `path` below the folder `root`, reached through real folders only: each
    // component below `root` must be one name (EINVAL otherwise, and for `root` itself or a path outside
    // it) and is resolved without following a link (ELOOP for a link on the way), so nothing outside
    // `root` is ever reached. A link at `path` itself is removed, not followed.
    static Result<void> removeOwnItemBelow(const std::string& root, const std::string& path);

    // Copies a file, link (as a link) or folder tree to `to`, which must not exist; holes and hard links
    // inside the tree are kept, and the tree's depth is not bounded by the open-file limit. A folder is
    // never copied into itself or its own sub-folder. Stops with ECANCELED when `stop` becomes true. On
    // failure nothing of the copy stays behind. With LinksInside::LeaveOut the links inside a folder
    // tree are not copied (each is logged).
    static Result<void> copyItem(const std::string& from, const std::string& to,
                                 const std::atomic<bool>* stop = nullptr, LinksInside links = LinksInside::Copy);

    // Renames without replacing (fails when `to` exists; both items stay). Across file systems it
    // copies to a hidden temporary beside `to`, puts that in place once complete and synced, and only
    // then removes the source. A folder is never moved into itself or its sub-folder.
    static Result<void> moveItem(const std::string& from, const std::string& to);

    // Puts the complete item `item` (a temporary beside `target`) at the free name `target`: the file
    // system is synced first, then the item renamed without replacing (EEXIST when `target` is taken).
    static Result<void> moveIntoPlace(const std::string& item, const std::string& target);

    // Renames on one file system without replacing: fails with code EXDEV across file systems and EEXIST
    // when `to` exists. A folder is never moved into itself or its sub-folder.
    static Result<void> renameItem(const std::string& from, const std::string& to);

    // Puts the complete item `replacement` (a file, link or folder beside `target`, on its file system) in
    // the place of the existing `target`, then removes the old item last. The replacement's file system is
    // synced first, so the swap never shows an item whose data is not yet on disk. Where the file system
    // cannot exchange two names, the old item is moved aside, the new one in, and the old one back when
    // that fails. An old folder tree this user could not remove whole (a folder of another user that
    // grants no write permission) fails with EACCES before anything is touched; its read-only folders of
    // this user are given write permission back when it goes. On failure `target` is as it was and
    // `replacement` stays (the caller removes it). When only the removal of the old item fails (tried
    // twice), the replacement is in place: that is logged, not failed.
    static Result<void> replaceItem(const std::string& replacement, const std::string& target);

    // Creates the file `path` with `data`: written to a temporary beside it, synced, then renamed into
    // place without ever replacing. Fails with code EEXIST when something exists at `path`; on any failure
    // nothing is left behind. The new file gets 0666 less the umask.
    static Result<void> createNewFile(const std::string& path, std::string_view data);

    // A free hidden name beside `path` (".<name>.<tag>-<random>"), for a temporary that is later renamed
    // into place. Nothing is created.
    static std::string temporaryPathBeside(const std::string& path, std::string_view tag);

    // Writes `data` to a temporary file beside `path`, syncs it and renames it over `path`, so readers
    // see either the old or the new content; on failure the old file stays and no temporary is left.
    // The new file gets `mode`, else the replaced file's permissions, else 0666 less the umask.
    static Result<void> writeAtomically(const std::string& path, std::string_view data,
                                        std::optional<mode_t> mode = std::nullopt);
    static Result<std::string> readFile(const std::string& path);
    // Reads a regular file only (a link to one counts): a FIFO, device or folder fails at once, never
    // blocking, like an unreadable file.
    static Result<std::string> readRegularFile(const std::string& path);

    // The most a file of the application's own state may hold.
    static constexpr uint64_t stateFileSizeLimit = 4 << 20;
    // Reads a file the application keeps its own state in (settings, defaults, the keychain file, notes):
    // opened without blocking, a regular file only (EINVAL otherwise), at most stateFileSizeLimit bytes
    // (EFBIG otherwise, refused before it is read). With FollowLinks::No a link at `path` fails (ELOOP).
    // A missing file fails with ENOENT. The caller logs and ignores what fails.
    static Result<std::string> readStateFile(const std::string& path, FollowLinks follow);

    // Bytes available to an unprivileged user on the file system holding `path`.
    static Result<uint64_t> freeSpace(const std::string& path);

    // One path component: not empty, not "." or "..", no "/" and no NUL.
    static bool isSafeComponent(std::string_view name);

    // Whether `path` is `folder` or lies inside it, after resolving links of both (both must exist).
    static bool isSameOrInside(const std::string& path, const std::string& folder);

    // Makes moveItem, replaceItem and createNewFile take the paths used where renameat2 and its flags are
    // unsupported (tests of those paths).
    static void setRenameNoReplaceUnsupportedForTesting(bool unsupported);

    // The fault seam for tests: from this call on, every changing operation is counted (a write: creating
    // a file, folder or link, or writing bytes; an fsync; a rename; a remove), and operation n of the plan
    // fails with the errno given for n (ENOSPC, EIO, EACCES, EXDEV...). An empty plan switches counting
    // off. Process-wide.
    static void setFaultPlanForTesting(std::map<int, int> failures);
    // Counts one changing operation made outside this class (the archive engine's own writes) on the same
    // plan; answers true, with errno set, when the plan makes it fail. Always false while no plan is set.
    // Written as `if (FileManager::faultInjected() || ::call(...) != 0)`.
    static bool faultInjected();
    // Calls `hook` with the number of each changing operation counted while a plan is set, before the
    // operation (a test pauses there, or stops the process there); an empty hook switches it off.
    static void setStepHookForTesting(std::function<void(int step)> hook);
    // The changing operations counted since the plan was set.
    static int changingOperationsForTesting();
};

} // namespace morvelt
