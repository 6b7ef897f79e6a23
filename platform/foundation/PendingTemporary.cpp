/*
 * Keeps recovery notes for temporaries being written, and removes what a crashed run left. Each
 * PendingTemporary raises the shared running counter and writes its temporary's path into a fresh
 * file in the caches folder. Its destructor unlinks that file, lowers the counter and wakes
 * stopAllAndWait. stopAllAndWait sets the stopping flag that copies read through stopFlag(). At
 * the next launch, removeLeftovers reads each note with readNote, checks the named item's last
 * component with isTemporaryName, has FileManager remove it below the container's home, then
 * deletes the note.
 */
#include "platform/foundation/PendingTemporary.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileTree.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

// Read by running copies through stopFlag(); stays set until resetForTesting().
std::atomic<bool> stopping{false};
std::mutex runningMutex;
std::condition_variable runningChanged;
// Live PendingTemporary objects, guarded by runningMutex; runningChanged is signalled each time it
// drops.
int running = 0;

// The notes lie in the caches folder, one file per temporary, each named with this prefix.
constexpr std::string_view notePrefix = "pending-paste-";
// A note holds one path, so it is never longer than a path can be.
constexpr size_t maxNoteBytes = PATH_MAX;

// The tags of the noted temporaries' names (FileManager::temporaryPathBeside(path, tag)): copies and
// moves, extractions, and new archives written under a name.
constexpr std::string_view temporaryTags[] = {"paste", "move", "extract", "zip"};

// Reads the note `name` of the folder open at `folder`: a regular file (not a link, FIFO or device) no
// longer than a path, holding no NUL.
Result<std::string> readNote(int folder, const std::string& name)
{
    // With O_NOFOLLOW, a note that is a symbolic link fails to open. O_NONBLOCK keeps the open of
    // a FIFO from blocking before fstat can reject it.
    FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return Error{std::string("cannot open it: ") + std::strerror(errno), errno};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{"not a regular file", EINVAL};
    // The size from fstat is checked first, but the file can still grow, so the read below is
    // bounded too.
    if (st.st_size > off_t(maxNoteBytes)) return Error{"longer than a path", EFBIG};
    // The buffer holds one byte more than allowed, so an overlong note shows as got > maxNoteBytes
    // instead of being silently cut.
    std::string content(maxNoteBytes + 1, '\0');
    size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
        // An interrupted read is retried; any other error ends with its errno.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{std::string("cannot read it: ") + std::strerror(errno), errno};
        if (n == 0) break;
        got += size_t(n);
    }
    if (got > maxNoteBytes) return Error{"longer than a path", EFBIG}; // it grew meanwhile
    content.resize(got);
    // The content has to work as one path, and a path cannot hold a NUL.
    if (content.find('\0') != std::string::npos) return Error{"a NUL inside", EINVAL};
    return content;
}

} // namespace

PendingTemporary::PendingTemporary(std::string path)
{
    {
        // The counter rises before the note is written, so stopAllAndWait also waits for a copy
        // whose note could not be written.
        std::lock_guard lock(runningMutex);
        ++running;
    }
    // The note is written with plain calls: it is bookkeeping, not part of the user's operation.
    std::string note = Container::current()->caches() + "/" + std::string(notePrefix) + "XXXXXX";
    // mkostemp replaces the six X characters with a unique suffix and creates the file; O_CLOEXEC
    // keeps it out of child processes.
    FileDescriptor fd(::mkostemp(note.data(), O_CLOEXEC));
    if (!fd.valid()) {
        Log::line("PendingTemporary", "Cannot note the temporary " + path);
        return;
    }
    // The whole path must go out in one write. fsync makes the note durable before the operation
    // goes on, so a crash right after still leaves it readable.
    const bool written = ::write(fd.get(), path.data(), path.size()) == ssize_t(path.size()) && ::fsync(fd.get()) == 0;
    // A partial note is removed, and note_ stays empty, so the destructor unlinks nothing.
    if (!fd.close() || !written) {
        ::unlink(note.c_str());
        Log::line("PendingTemporary", "Cannot note the temporary " + path);
        return;
    }
    note_ = std::move(note);
}

PendingTemporary::~PendingTemporary()
{
    // The note goes before the counter drops, so once stopAllAndWait sees zero, no note of these
    // copies remains.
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
    // The flag is set before waiting so running copies can notice it and finish. The answer is
    // false when `bound` passes with copies still running.
    stopping = true;
    std::unique_lock lock(runningMutex);
    return runningChanged.wait_for(lock, bound, [] { return running == 0; });
}

int PendingTemporary::removeLeftovers(const Container& container)
{
    // All later note access goes through this descriptor with openat and unlinkat, so each name is
    // resolved inside the folder opened here.
    auto caches = FileTree::openFolderBeneath(container.home(), container.caches());
    if (!caches) {
        Log::line("PendingTemporary", "Not looking for unfinished work: " + caches.error().message);
        return 0;
    }
    auto names = FileTree::namesIn(caches->get(), container.caches());
    if (!names) return 0;
    int removed = 0;
    for (const auto& name : *names) {
        // Only names starting with notePrefix are notes; other cache files are left alone.
        if (name.rfind(notePrefix, 0) != 0) continue;
        auto path = readNote(caches->get(), name);
        if (!path) {
            Log::line("PendingTemporary", "Dropped the note " + name + ": " + path.error().message);
        } else if (!isTemporaryName(Path::lastPathComponent(*path))) {
            Log::line("PendingTemporary", "Dropped the note " + name + ": it names no temporary");
        } else if (auto gone = FileManager::removeOwnItemBelow(container.home(), *path)) {
            ++removed;
        } else if (gone.error().code != ENOENT) {
            Log::line("PendingTemporary", "Dropped the note " + name + ": " + gone.error().message);
        }
        // Every note is deleted, whatever happened above. When unlinking it as a file fails, it is
        // tried as an empty folder.
        if (::unlinkat(caches->get(), name.c_str(), 0) != 0 &&
            ::unlinkat(caches->get(), name.c_str(), AT_REMOVEDIR) != 0)
            Log::line("PendingTemporary", "Cannot remove the note " + name);
    }
    return removed;
}

bool PendingTemporary::isTemporaryName(std::string_view name)
{
    // ".report.pdf.paste-a1B2c3D4" passes: its tail "a1B2c3D4" is 8 letters or digits, and its
    // head ".report.pdf.paste-" (18 characters) ends in ".paste-" and is longer than 8.
    // ".paste-a1B2c3D4" fails, because its head ".paste-" has only 7.
    constexpr size_t randomLength = 8;
    if (name.size() < 1 + randomLength || name.front() != '.') return false;
    const std::string_view head = name.substr(0, name.size() - randomLength), tail = name.substr(head.size());
    // The unsigned char parameter keeps isalnum defined for bytes above 127.
    if (!std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c); })) return false;
    return std::any_of(std::begin(temporaryTags), std::end(temporaryTags), [head](std::string_view tag) {
        const std::string suffix = "." + std::string(tag) + "-";
        return head.size() > suffix.size() + 1 && head.substr(head.size() - suffix.size()) == suffix;
    });
}

void PendingTemporary::resetForTesting()
{
    // Only the stopping flag is lowered; the running counter is left as it is.
    stopping = false;
}

} // namespace morvelt
