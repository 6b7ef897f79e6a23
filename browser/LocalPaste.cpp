/*
 * Carries out one local copy or move. paste checks that the source exists and that an overwrite
 * does not put it over itself or a folder holding it, then tries a plain rename for a move.
 * Copies, and moves that reach another file system, go through copyThenPlace, which builds the
 * item under a temporary name beside the target, places it, and for a move removes the source only
 * afterwards.
 */
#include "browser/LocalPaste.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PendingTemporary.h"

#include <cerrno>

namespace morvelt {

Result<LocalPaste::Outcome> LocalPaste::paste(const std::string& from, const std::string& to, Mode mode, bool overwrite)
{
    // A missing source fails with ENOENT before the target is looked at.
    if (!FileManager::somethingAt(from)) return Error{"Nothing to paste at " + from, ENOENT};
    // A listed name already gone from disk is simply free again.
    const bool replacing = overwrite && FileManager::somethingAt(to);
    if (replacing && FileManager::isSameOrInside(from, to))
        return Error{"Cannot paste " + from + " over itself or a folder holding it", EINVAL};

    if (mode == Mode::Move) {
        if (!replacing) {
            auto renamed = FileManager::renameItem(from, to);
            if (renamed) return Outcome::Complete;
            // Only EXDEV, a rename across file systems, falls through to the copy; any other
            // rename error is returned as it is.
            if (renamed.error().code != EXDEV) return renamed.error();
        } else {
            // Over an existing target the source is renamed to a temporary beside it and then
            // swapped in; a failed swap renames the temporary back to the source before returning
            // the error.
            const std::string temp = FileManager::temporaryPathBeside(to, "paste");
            auto renamed = FileManager::renameItem(from, temp);
            if (renamed) {
                auto replaced = FileManager::replaceItem(temp, to);
                if (!replaced) {
                    (void)FileManager::renameItem(temp, from);
                    return replaced.error();
                }
                return Outcome::Complete;
            }
            if (renamed.error().code != EXDEV) return renamed.error();
        }
        // Another file system: copy, put the copy in place, and only then remove the source.
    }
    return copyThenPlace(from, to, mode, replacing);
}

Result<LocalPaste::Outcome> LocalPaste::copyThenPlace(const std::string& from, const std::string& to, Mode mode,
                                                      bool replacing)
{
    const std::string temp = FileManager::temporaryPathBeside(to, "paste");
    {
        // The pending note covers the temporary only while this block runs, from the copy until
        // the item is placed.
        PendingTemporary pending(temp);
        auto copied = FileManager::copyItem(from, temp, PendingTemporary::stopFlag());
        if (!copied) return copied.error(); // the copy left nothing behind
        auto placed = replacing ? FileManager::replaceItem(temp, to) : FileManager::moveIntoPlace(temp, to);
        if (!placed) {
            auto removed = FileManager::removeOwnItem(temp);
            if (!removed) Log::line("LocalPaste", removed.error().message);
            return placed.error();
        }
    }
    // A copy is finished once placed; a move goes on to remove its source.
    if (mode == Mode::Copy) return Outcome::Complete;
    // The copy is complete and in place: only now does the source go. What cannot go stays.
    auto removed = FileManager::removeItem(from);
    if (!removed) {
        Log::line("LocalPaste", "Moved " + from + " but could not remove all of it: " + removed.error().message);
        return Outcome::SourceLeft;
    }
    return Outcome::Complete;
}

} // namespace morvelt
