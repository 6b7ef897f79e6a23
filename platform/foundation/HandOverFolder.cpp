/*
 * Tracks, under one process-wide mutex, which hand-over folders this process created and how many
 * copies are running into each. enter() makes a missing folder and counts a holder, a Use's
 * destructor drops that count, and removeIfEmptied() deletes a folder only when this process made
 * it and no holder remains.
 */
#include "platform/foundation/HandOverFolder.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace morvelt {

namespace {

std::mutex mutex;
std::set<std::string> made; // the folders this process made and has not removed
std::map<std::string, int> holders; // the copies running into each folder

} // namespace

Result<HandOverFolder::Use> HandOverFolder::Use::enter(const std::string& folder)
{
    std::lock_guard lock(mutex);
    if (!FileManager::isFolder(folder)) {
        // The parent is made first because the folder itself is then made without intermediates,
        // so that making it is the exclusive claim.
        if (auto parent = FileManager::createFolder(Path::stringByDeletingLastPathComponent(folder)); !parent)
            return parent.error();
        // An exclusive claim: only a folder made here is the platform's.
        if (FileManager::createFolder(folder, Intermediates::No)) made.insert(folder);
        else if (!FileManager::isFolder(folder)) return Error{"Cannot make the hand-over folder " + folder, errno};
    }
    ++holders[folder];
    return Use(folder);
}

HandOverFolder::Use::Use(Use&& other) noexcept : folder_(std::move(other.folder_))
{
    // Clearing the moved-from name makes its destructor skip the decrement, so each enter() is
    // counted down once.
    other.folder_.clear();
}

HandOverFolder::Use::~Use()
{
    if (folder_.empty()) return;
    std::lock_guard lock(mutex);
    if (--holders[folder_] == 0) holders.erase(folder_);
}

void HandOverFolder::removeIfEmptied(const std::string& folder)
{
    std::lock_guard lock(mutex);
    if (!made.count(folder) || holders.count(folder)) return;
    // ENOENT means the folder is gone already, so it is forgotten; ENOTEMPTY or EEXIST mean it
    // still holds items and stays tracked for a later call.
    if (::rmdir(folder.c_str()) == 0 || errno == ENOENT) made.erase(folder);
    else if (errno != ENOTEMPTY && errno != EEXIST)
        Log::line("HandOverFolder", "Could not remove the hand-over folder");
}

} // namespace morvelt
