#pragma once

#include "platform/foundation/Result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace morvelt {

enum class FileType { File, Folder, Link, Other };
enum class FollowLinks { No, Yes };
enum class Intermediates { No, Yes };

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

    // Existence and kind, following links (a dangling link does not exist).
    static bool fileExists(const std::string& path);
    static bool isFolder(const std::string& path);
    static Result<FileAttributes> attributesOfItem(const std::string& path, FollowLinks follow = FollowLinks::No);

    // With Intermediates::Yes, makes missing parents and succeeds when the folder exists already.
    // With Intermediates::No it is an exclusive claim: fails when anything exists at `path`.
    static Result<void> createFolder(const std::string& path, Intermediates intermediates = Intermediates::Yes);

    // Removes a file, link or folder tree. Links are removed, never followed.
    static Result<void> removeItem(const std::string& path);

    // Copies a file, link (as a link) or folder tree to `to`, which must not exist. A folder is never
    // copied into itself or its own sub-folder. On failure nothing of the copy stays behind.
    static Result<void> copyItem(const std::string& from, const std::string& to);

    // Renames without replacing (fails when `to` exists; both items stay). Across file systems it
    // copies and then removes the source. A folder is never moved into itself or its sub-folder.
    static Result<void> moveItem(const std::string& from, const std::string& to);

    // Writes `data` to a temporary file beside `path`, syncs it and renames it over `path`, so readers
    // see either the old or the new content; on failure the old file stays and no temporary is left.
    // The new file gets `mode`, else the replaced file's permissions, else 0666 less the umask.
    static Result<void> writeAtomically(const std::string& path, std::string_view data,
                                        std::optional<mode_t> mode = std::nullopt);
    static Result<std::string> readFile(const std::string& path);

    // Bytes available to an unprivileged user on the file system holding `path`.
    static Result<uint64_t> freeSpace(const std::string& path);

    // One path component: not empty, not "." or "..", no "/" and no NUL.
    static bool isSafeComponent(std::string_view name);

    // Whether `path` is `folder` or lies inside it, after resolving links of both (both must exist).
    static bool isSameOrInside(const std::string& path, const std::string& folder);

    // Makes moveItem take the path used where renameat2 is unsupported (tests of that path).
    static void setRenameNoReplaceUnsupportedForTesting(bool unsupported);
};

} // namespace morvelt
