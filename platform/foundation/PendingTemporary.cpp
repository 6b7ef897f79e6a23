#include "platform/foundation/PendingTemporary.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

std::atomic<bool> stopping{false};
std::mutex runningMutex;
std::condition_variable runningChanged;
int running = 0;

// The notes lie in the caches folder, one file per temporary, each named with this prefix.
constexpr std::string_view notePrefix = "pending-paste-";

// A name FileManager::temporaryPathBeside made for a copy, an extraction or a new archive:
// ".<name>.<paste|move|extract|zip>-<8 letters or digits>".
bool isOurTemporaryName(const std::string& name)
{
    constexpr size_t randomLength = 8;
    if (name.size() < 1 + randomLength || name.front() != '.') return false;
    const std::string head = name.substr(0, name.size() - randomLength);
    const std::string tail = name.substr(name.size() - randomLength);
    if (!std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c); })) return false;
    auto endsWith = [&](const std::string& suffix) {
        return head.size() > suffix.size() + 1 && head.compare(head.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".paste-") || endsWith(".move-") || endsWith(".extract-") || endsWith(".zip-");
}

} // namespace

PendingTemporary::PendingTemporary(std::string path)
{
    {
        std::lock_guard lock(runningMutex);
        ++running;
    }
    // The note is written with plain calls: it is bookkeeping, not part of the user's operation.
    std::string note = Container::current()->caches() + "/" + std::string(notePrefix) + "XXXXXX";
    FileDescriptor fd(::mkostemp(note.data(), O_CLOEXEC));
    if (!fd.valid()) {
        Log::line("PendingTemporary", "Cannot note the temporary " + path);
        return;
    }
    const bool written = ::write(fd.get(), path.data(), path.size()) == ssize_t(path.size()) && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written) {
        ::unlink(note.c_str());
        Log::line("PendingTemporary", "Cannot note the temporary " + path);
        return;
    }
    note_ = std::move(note);
}

PendingTemporary::~PendingTemporary()
{
    if (!note_.empty()) ::unlink(note_.c_str());
    std::lock_guard lock(runningMutex);
    --running;
    runningChanged.notify_all();
}

const std::atomic<bool>* PendingTemporary::stopFlag()
{
    return &stopping;
}

bool PendingTemporary::stopAllAndWait(std::chrono::milliseconds bound)
{
    stopping = true;
    std::unique_lock lock(runningMutex);
    return runningChanged.wait_for(lock, bound, [] { return running == 0; });
}

int PendingTemporary::removeLeftovers(const Container& container)
{
    const std::string folder = container.caches();
    auto notes = FileManager::contentsOfDirectory(folder);
    if (!notes) return 0;
    int removed = 0;
    for (const auto& note : *notes) {
        if (note.rfind(notePrefix, 0) != 0) continue;
        const std::string notePath = folder + "/" + note;
        auto path = FileManager::readRegularFile(notePath);
        const std::string inside = container.home() + "/";
        if (path && path->compare(0, inside.size(), inside) == 0 && path->find("/../") == std::string::npos &&
            isOurTemporaryName(Path::lastPathComponent(*path))) {
            struct stat st;
            if (::lstat(path->c_str(), &st) == 0) {
                auto gone = FileManager::removeOwnItem(*path);
                if (gone) ++removed;
                else Log::line("PendingTemporary", gone.error().message);
            }
        }
        ::unlink(notePath.c_str());
    }
    return removed;
}

void PendingTemporary::resetForTesting()
{
    stopping = false;
}

} // namespace morvelt
