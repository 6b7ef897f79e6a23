#include "browser/LocalPaste.h"

#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <sys/stat.h>

namespace morvelt {

namespace {

bool somethingAt(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

Result<void> LocalPaste::paste(const std::string& from, const std::string& to, Mode mode, bool overwrite)
{
    if (!somethingAt(from)) return Error{"Nothing to paste at " + from, ENOENT};
    // A listed name already gone from disk is simply free again.
    if (overwrite && somethingAt(to)) return replace(from, to, mode);
    return mode == Mode::Copy ? FileManager::copyItem(from, to) : FileManager::moveItem(from, to);
}

Result<void> LocalPaste::replace(const std::string& from, const std::string& to, Mode mode)
{
    if (FileManager::isSameOrInside(from, to))
        return Error{"Cannot paste " + from + " over itself or a folder holding it", EINVAL};
    const std::string temp = FileManager::temporaryPathBeside(to, "paste");

    if (mode == Mode::Move) {
        auto renamed = FileManager::renameItem(from, temp);
        if (renamed) {
            auto replaced = FileManager::replaceItem(temp, to);
            if (!replaced) (void)FileManager::renameItem(temp, from);
            return replaced;
        }
        if (renamed.error().code != EXDEV) return renamed;
        // Another file system: copy, put the copy in place, and only then remove the source.
    }

    auto copied = FileManager::copyItem(from, temp);
    if (!copied) return copied;
    auto replaced = FileManager::replaceItem(temp, to);
    if (!replaced) {
        (void)FileManager::removeItem(temp);
        return replaced;
    }
    if (mode == Mode::Move) {
        // The copy is in place; a source that cannot go entirely makes the move incomplete.
        auto removed = FileManager::removeItem(from);
        if (!removed) return removed;
    }
    return {};
}

} // namespace morvelt
