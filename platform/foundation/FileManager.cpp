#include "platform/foundation/FileManager.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileTree.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace morvelt {

namespace {

std::atomic<bool> renameNoReplaceUnsupported{false};

// The fault seam (tests only): the plan, the count of changing operations, and a quick check that keeps
// the seam's lock out of normal runs.
std::atomic<bool> faultsActive{false};
std::mutex faultMutex;
std::map<int, int> faultPlan;
int faultCount = 0;

// Counts one changing operation when the seam is on; answers true, with errno set, when the plan makes
// this one fail. Written as `if (planFails() || ::call(...) != 0)` so a planned failure looks exactly
// like the system's.
std::function<void(int)> stepHook;

bool planFails()
{
    if (!faultsActive.load(std::memory_order_relaxed)) return false;
    std::function<void(int)> hook;
    int step = 0, code = 0;
    {
        std::lock_guard lock(faultMutex);
        step = ++faultCount;
        hook = stepHook;
        auto it = faultPlan.find(step);
        if (it != faultPlan.end()) code = it->second;
    }
    if (hook) hook(step); // outside the lock: a hook may wait for another thread
    if (code == 0) return false;
    errno = code;
    return true;
}

Result<void> writeAll(int fd, std::string_view data, std::string_view pathForErrors)
{
    while (!data.empty()) {
        ssize_t n = planFails() ? -1 : ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError("Cannot write", pathForErrors);
        }
        data.remove_prefix(size_t(n));
    }
    return {};
}

// Refuses to put folder `from` at `to` when `to` would lie inside it.
Result<void> checkNotIntoItself(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return systemError("Cannot read", from);
    if (!S_ISDIR(st.st_mode)) return {};
    std::string parent = Path::stringByDeletingLastPathComponent(to);
    if (parent.empty()) parent = ".";
    if (FileManager::isSameOrInside(parent, from))
        return Error{"Cannot put folder " + from + " into itself at " + to, EINVAL};
    return {};
}

// Where renameat2 cannot refuse to replace: a hard link claims the name exclusively for files;
// folders (which cannot be linked) are renamed after a check, which can replace only an empty folder
// made in between, since rename refuses to replace a non-empty one.
Result<void> moveWithoutRenameNoReplace(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return systemError("Cannot move", from);
    if (!S_ISDIR(st.st_mode)) {
        if (!planFails() && ::link(from.c_str(), to.c_str()) == 0) {
            if (planFails() || ::unlink(from.c_str()) != 0) {
                int code = errno;
                ::unlink(to.c_str());
                return systemError("Cannot move", from, code);
            }
            return {};
        }
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return systemError("Cannot move to", to);
    }
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0) return systemError("Cannot move to", to, EEXIST);
    if (planFails() || ::rename(from.c_str(), to.c_str()) != 0) return systemError("Cannot move to", to);
    return {};
}

// Renames without replacing, on one file system: fails with EXDEV across file systems and EEXIST when
// `to` exists.
Result<void> renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (!renameNoReplaceUnsupported.load()) {
        if (!planFails() && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        // EINVAL here means the file system lacks the flag (callers rule out moving into itself first).
        if (errno != EINVAL && errno != ENOSYS) return systemError("Cannot move to", to);
    }
    return moveWithoutRenameNoReplace(from, to);
}

// Syncs the file system holding `path`, so what was written there is on disk before a rename shows it.
// A failed sync (EIO) means the data may never reach the disk: the caller keeps the old item.
Result<void> syncFileSystemOf(const std::string& path)
{
    std::string folder = Path::stringByDeletingLastPathComponent(path);
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return {};
    if (planFails() || ::syncfs(dir.get()) != 0) return systemError("Cannot sync", folder);
    return {};
}

} // namespace

Result<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return systemError("Cannot read folder", path);
    return FileTree::namesIn(fd.get(), path);
}

Result<std::vector<FileManager::FolderEntry>> FileManager::folderEntries(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return systemError("Cannot read folder", path);
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return systemError("Cannot read folder", path);
    const int dirFd = fd.release(); // owned by `dir` from here on
    std::vector<FolderEntry> entries;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            errno = 0;
            continue;
        }
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), folder});
        errno = 0;
    }
    const int code = errno;
    ::closedir(dir);
    if (code) return systemError("Cannot read folder", path, code);
    return entries;
}

bool FileManager::fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool FileManager::somethingAt(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool FileManager::isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<FileAttributes> FileManager::attributesOfItem(const std::string& path, FollowLinks follow)
{
    struct stat st;
    int rc = follow == FollowLinks::Yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return systemError("Cannot read attributes of", path);
    FileAttributes attributes;
    attributes.type = S_ISREG(st.st_mode) ? FileType::File
        : S_ISDIR(st.st_mode)             ? FileType::Folder
        : S_ISLNK(st.st_mode)             ? FileType::Link
                                          : FileType::Other;
    attributes.size = uint64_t(st.st_size);
    attributes.modificationDate =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    attributes.permissions = st.st_mode & 07777;
    return attributes;
}

Result<void> FileManager::createFolder(const std::string& path, Intermediates intermediates)
{
    if (path.empty()) return Error{"Cannot create a folder without a name", EINVAL};
    if (intermediates == Intermediates::No) {
        if (planFails() || ::mkdir(path.c_str(), 0777) != 0) return systemError("Cannot create folder", path);
        return {};
    }
    if (isFolder(path)) return {};
    std::string parent = Path::stringByDeletingLastPathComponent(path);
    if (!parent.empty() && parent != path && !isFolder(parent)) {
        auto made = createFolder(parent, Intermediates::Yes);
        if (!made) return made;
    }
    // Another thread or process may have made it in between; that is success too.
    if ((planFails() || ::mkdir(path.c_str(), 0777) != 0) && !(errno == EEXIST && isFolder(path)))
        return systemError("Cannot create folder", path);
    return {};
}

Result<void> FileManager::removeItem(const std::string& path)
{
    if (path.empty()) return Error{"Cannot remove an item without a name", EINVAL};
    return FileTree::remove(path, false);
}

Result<void> FileManager::removeOwnItem(const std::string& path)
{
    if (path.empty()) return Error{"Cannot remove an item without a name", EINVAL};
    return FileTree::remove(path, true);
}

Result<void> FileManager::removeOwnItemBelow(const std::string& root, const std::string& path)
{
    return FileTree::removeBeneath(root, path, true);
}

Result<void> FileManager::copyItem(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                                   LinksInside links)
{
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return systemError("Cannot copy to", to, EEXIST);
    auto allowed = checkNotIntoItself(from, to);
    if (!allowed) return allowed;
    return FileTree::copy(from, to, stop, links);
}

Result<void> FileManager::moveItem(const std::string& from, const std::string& to)
{
    auto allowed = checkNotIntoItself(from, to);
    if (!allowed) return allowed;
    auto moved = renameWithoutReplacing(from, to);
    if (moved || moved.error().code != EXDEV) return moved;
    // Another file system: copy to a hidden temporary, put it in place once complete and synced, and
    // only then remove the source.
    const std::string temp = temporaryPathBeside(to, "move");
    auto copied = copyItem(from, temp);
    if (!copied) return copied;
    auto placed = moveIntoPlace(temp, to);
    if (!placed) {
        (void)removeOwnItem(temp);
        return placed;
    }
    return removeItem(from);
}

Result<void> FileManager::moveIntoPlace(const std::string& item, const std::string& target)
{
    if (auto synced = syncFileSystemOf(item); !synced) return synced;
    return renameWithoutReplacing(item, target);
}

Result<void> FileManager::renameItem(const std::string& from, const std::string& to)
{
    auto allowed = checkNotIntoItself(from, to);
    if (!allowed) return allowed;
    return renameWithoutReplacing(from, to);
}

Result<void> FileManager::replaceItem(const std::string& replacement, const std::string& target)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) return systemError("Cannot replace", target);
    if (::lstat(replacement.c_str(), &st) != 0) return systemError("Cannot replace with", replacement);
    // The old item goes once the new one is in place: one that could not go whole is not touched.
    if (auto removable = FileTree::checkRemovable(target); !removable) return removable;
    if (auto synced = syncFileSystemOf(replacement); !synced) return synced;

    std::string old = replacement; // where the old item ends up
    bool exchanged = false;
    if (!renameNoReplaceUnsupported.load()) {
        if (!planFails() && ::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
            exchanged = true;
        else if (errno != EINVAL && errno != ENOSYS) return systemError("Cannot replace", target);
    }
    if (!exchanged) {
        old = temporaryPathBeside(target, "old");
        auto aside = renameWithoutReplacing(target, old);
        if (!aside) return aside;
        auto in = renameWithoutReplacing(replacement, target);
        if (!in) {
            auto back = renameWithoutReplacing(old, target);
            if (!back)
                Log::line("FileManager", "Cannot put back " + target + " from " + old + ": " + back.error().message);
            return in;
        }
    }
    // The user chose to replace the old item: its read-only folders get write permission back so that
    // they can be emptied. A second pass takes what the first could not (an item written into it
    // meanwhile, a passing failure), so that no hidden remnant stays beside the target.
    auto removed = FileTree::remove(old, true);
    if (!removed) removed = FileTree::remove(old, true);
    if (!removed) Log::line("FileManager", "Replaced " + target + " but kept the old item: " + removed.error().message);
    return {};
}

Result<void> FileManager::createNewFile(const std::string& path, std::string_view data)
{
    std::string name = Path::lastPathComponent(path);
    if (name.empty() || name == "/") return Error{"Cannot create a file without a name", EINVAL};
    std::string temp = temporaryPathBeside(path, "new");
    FileDescriptor fd(planFails() ? -1
                                  : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                           0666 & ~processUmask()));
    if (fd.get() < 0) return systemError("Cannot create", path);
    auto fail = [&](Error error) -> Result<void> {
        ::unlink(temp.c_str());
        return error;
    };
    auto written = writeAll(fd.get(), data, path);
    if (!written) return fail(written.error());
    if (planFails() || ::fsync(fd.get()) != 0) return fail(systemError("Cannot create", path));
    if (::close(fd.release()) != 0) return fail(systemError("Cannot create", path));
    auto claimed = renameWithoutReplacing(temp, path);
    if (!claimed) return fail(claimed.error());
    return {};
}

std::string FileManager::temporaryPathBeside(const std::string& path, std::string_view tag)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string folder = Path::stringByDeletingLastPathComponent(path);
    // Keep the name within NAME_MAX whatever the target's length.
    std::string prefix = (folder.empty() ? std::string() : folder + "/") + "." +
        Path::lastPathComponent(path).substr(0, 200) + "." + std::string(tag) + "-";
    for (;;) {
        std::string candidate = prefix;
        for (int i = 0; i < 8; ++i) candidate += letters[random() % (sizeof letters - 1)];
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
}

Result<void> FileManager::writeAtomically(const std::string& path, std::string_view data, std::optional<mode_t> mode)
{
    std::string folder = Path::stringByDeletingLastPathComponent(path);
    std::string name = Path::lastPathComponent(path);
    if (name.empty() || name == "/") return Error{"Cannot write a file without a name", EINVAL};
    // Keep the temporary's name within NAME_MAX whatever the target's length.
    std::string temp = (folder.empty() ? std::string() : folder + "/") + "." + name.substr(0, 200) + ".XXXXXX";
    FileDescriptor fd(planFails() ? -1 : ::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return systemError("Cannot write", path);
    auto fail = [&](Error error) -> Result<void> {
        ::unlink(temp.c_str());
        return error;
    };
    if (!mode) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
        else mode = 0666 & ~FileManager::processUmask();
    }
    if (::fchmod(fd.get(), *mode) != 0) return fail(systemError("Cannot write", path));
    auto written = writeAll(fd.get(), data, path);
    if (!written) return fail(written.error());
    if (planFails() || ::fsync(fd.get()) != 0) return fail(systemError("Cannot write", path));
    if (::close(fd.release()) != 0) return fail(systemError("Cannot write", path));
    if (planFails() || ::rename(temp.c_str(), path.c_str()) != 0) return fail(systemError("Cannot write", path));
    // Make the rename itself durable.
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

namespace {

Result<std::string> readToEnd(int fd, const std::string& path, uint64_t maxSize = UINT64_MAX)
{
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError("Cannot read", path);
        }
        if (n == 0) return content;
        if (uint64_t(n) > maxSize - content.size()) return Error{"Too large to read: " + path, EFBIG};
        content.append(buffer, size_t(n));
    }
}

// Opens `path` for reading without blocking (a FIFO would otherwise wait for a writer before open
// returns) and answers the descriptor of a regular file only.
Result<FileDescriptor> openRegularFile(const std::string& path, FollowLinks follow, struct stat& st)
{
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow == FollowLinks::No ? O_NOFOLLOW : 0);
    FileDescriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) return systemError("Cannot read", path);
    if (::fstat(fd.get(), &st) != 0) return systemError("Cannot read", path);
    if (!S_ISREG(st.st_mode)) return Error{"Not a regular file: " + path, EINVAL};
    return fd;
}

} // namespace

Result<std::string> FileManager::readFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return systemError("Cannot read", path);
    return readToEnd(fd.get(), path);
}

Result<std::string> FileManager::readRegularFile(const std::string& path)
{
    struct stat st;
    auto fd = openRegularFile(path, FollowLinks::Yes, st);
    if (!fd) return fd.error();
    return readToEnd(fd->get(), path);
}

Result<std::string> FileManager::readStateFile(const std::string& path, FollowLinks follow)
{
    struct stat st;
    auto fd = openRegularFile(path, follow, st);
    if (!fd) return fd.error();
    // The size is checked before reading, and the read is bounded too: the file may grow meanwhile.
    if (uint64_t(st.st_size) > stateFileSizeLimit) return Error{"Too large to read: " + path, EFBIG};
    return readToEnd(fd->get(), path, stateFileSizeLimit);
}

Result<uint64_t> FileManager::freeSpace(const std::string& path)
{
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0) return systemError("Cannot read free space of", path);
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

bool FileManager::isSafeComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
        name.find('\0') == std::string_view::npos;
}

bool FileManager::isSameOrInside(const std::string& path, const std::string& folder)
{
    char* realPath = ::realpath(path.c_str(), nullptr);
    char* realFolder = ::realpath(folder.c_str(), nullptr);
    bool inside = false;
    if (realPath && realFolder) {
        std::string_view p(realPath), f(realFolder);
        inside = p == f || (p.size() > f.size() && p.substr(0, f.size()) == f && (f == "/" || p[f.size()] == '/'));
    }
    std::free(realPath);
    std::free(realFolder);
    return inside;
}

void FileManager::setRenameNoReplaceUnsupportedForTesting(bool unsupported)
{
    renameNoReplaceUnsupported = unsupported;
}

mode_t FileManager::processUmask()
{
    // Reading the mask through umask() would change it for a moment under other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    return 022;
}

void FileManager::setFaultPlanForTesting(std::map<int, int> failures)
{
    std::lock_guard lock(faultMutex);
    faultsActive = !failures.empty();
    faultPlan = std::move(failures);
    faultCount = 0;
}

void FileManager::setStepHookForTesting(std::function<void(int)> hook)
{
    std::lock_guard lock(faultMutex);
    stepHook = std::move(hook);
}

int FileManager::changingOperationsForTesting()
{
    std::lock_guard lock(faultMutex);
    return faultCount;
}

} // namespace morvelt

namespace morvelt {

bool FileManager::faultInjected()
{
    return planFails();
}

} // namespace morvelt
