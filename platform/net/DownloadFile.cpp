/*
 * Creates the file a download's body goes into and later gives it its final name. open first tries
 * an unnamed O_TMPFILE file in the destination's folder. Failing that, it makes a hidden file with
 * a random name in the leftover folder, or beside the destination when that folder cannot be had
 * or lies on another device. The object holds the write descriptor and, for a named file, its
 * folder descriptor and name. discard and a successful putInPlace both clear that state, so the
 * destructor removes only what was never put in place.
 */
#include "platform/net/DownloadFile.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileTree.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/RandomBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

// Upper bound on fresh random names tried while creation or linking keeps failing with EEXIST.
constexpr int kNameAttempts = 100;

std::string folderOf(const std::string& path)
{
    // A path with no folder part gives an empty string here, so "." stands for the current
    // directory instead.
    std::string folder = Path::stringByDeletingLastPathComponent(path);
    return folder.empty() ? std::string(".") : folder;
}

std::string randomPart()
{
    // sizeof letters - 1 leaves out the terminating NUL, so each random byte picks one of 36
    // characters by b % 36, eight characters in all.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    randomBytes(bytes, sizeof bytes);
    std::string text;
    for (unsigned char b : bytes) text += letters[b % (sizeof letters - 1)];
    return text;
}

// A hidden name for a file of `destination`'s name.
std::string temporaryName(const std::string& destination)
{
    // The name is cut to 180 bytes: with the dot, ".part-" and eight random characters it is 195
    // bytes, under the usual 255-byte name limit.
    return "." + Path::lastPathComponent(destination).substr(0, 180) + ".part-" + randomPart();
}

FileDescriptor openFolder(const std::string& path)
{
    // O_PATH gives a descriptor usable only as the base of *at calls; O_DIRECTORY makes the open
    // fail when the path is not a folder.
    return FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool sameFileSystem(int a, int b)
{
    struct stat first {
    }, second{};
    // Compares st_dev because a rename cannot cross file systems, and a named file must end up
    // renamed onto the destination.
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev;
}

// The folder for leftovers, made when missing, reached from the container without following a link: a
// linked tmp or downloads could lead to a folder of others, whose contents the next launch would remove.
// Invalid when it cannot be had so (logged).
FileDescriptor openLeftoverFolder()
{
    const auto container = Container::current();
    const std::string folder = DownloadFile::leftoverFolder();
    std::string failure;
    // Each step goes through a descriptor opened beneath home, and mkdirat works relative to tmp's
    // descriptor, so no step resolves the path through a link; EEXIST just means the folder is
    // already there.
    if (auto tmp = FileTree::openFolderBeneath(container->home(), container->tmp()); !tmp)
        failure = tmp.error().message;
    else if (::mkdirat(tmp->get(), Path::lastPathComponent(folder).c_str(), 0777) != 0 && errno != EEXIST)
        failure = "Cannot create " + folder + ": " + std::strerror(errno);
    else if (auto leftovers = FileTree::openFolderBeneath(container->home(), folder); !leftovers)
        failure = leftovers.error().message;
    else return std::move(*leftovers);
    // The failure is logged and an invalid descriptor returned, so open falls back to the
    // destination's folder.
    Log::line("DownloadFile", "A download waits beside its destination, not in the container: " + failure);
    return FileDescriptor();
}

NetError destinationExists()
{
    return urlError(URLErrorCode::DestinationExists, "The destination file exists");
}

NetError writeError(const std::string& what, int code)
{
    return urlError(URLErrorCode::CannotWriteFile, what + ": " + std::strerror(code));
}

} // namespace

std::string DownloadFile::leftoverFolder()
{
    return Path::stringByAppendingPathComponent(Container::current()->tmp(), "downloads");
}

Result<void> DownloadFile::removeLeftovers()
{
    // ENOENT means there is no folder yet, as on a first launch, and counts as success; any other
    // error is passed back.
    auto removed = FileManager::removeOwnItemBelow(Container::current()->home(), leftoverFolder());
    if (!removed && removed.error().code == ENOENT) return {};
    return removed;
}

std::unique_ptr<DownloadFile> DownloadFile::open(const std::string& destination, NetError& error)
{
    const std::string folder = folderOf(destination);
    // An unnamed file is linked in through /proc when complete.
    static const bool canLinkUnnamed = ::access("/proc/self/fd", X_OK) == 0;
    // The /proc check runs once per process. O_TMPFILE fails on file systems without it, and then
    // the named path below is taken.
    if (canLinkUnnamed) {
        FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        // An unnamed file has no folder and an empty name, which isUnnamed reads.
        if (fd.valid()) return std::unique_ptr<DownloadFile>(new DownloadFile(std::move(fd), FileDescriptor(), {}));
    }
    FileDescriptor beside = openFolder(folder);
    if (!beside.valid()) {
        // errno still holds the failure of openFolder's open.
        error = writeError("Cannot open the destination's folder", errno);
        return nullptr;
    }
    FileDescriptor place = openLeftoverFolder();
    // The leftover folder is used only when it shares the destination's file system, since the
    // final renameat2 cannot move across devices.
    if (!place.valid() || !sameFileSystem(place.get(), beside.get())) place = std::move(beside);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryName(destination);
        // O_CREAT with O_EXCL refuses any existing entry, a link included, so only a new file is
        // written. A clash retries with a new name; any other errno stops the loop.
        FileDescriptor fd(
            ::openat(place.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.valid())
            return std::unique_ptr<DownloadFile>(new DownloadFile(std::move(fd), std::move(place), std::move(name)));
        if (errno != EEXIST) break;
    }
    // errno is the last openat's failure: EEXIST after 100 clashes.
    error = writeError("Cannot create the temporary file", errno);
    return nullptr;
}

DownloadFile::~DownloadFile()
{
    // After a successful putInPlace all fields are already cleared, so nothing is unlinked.
    discard();
}

void DownloadFile::discard()
{
    // The descriptor is closed first. A named file is then unlinked relative to its folder; an
    // unnamed one vanishes once its last descriptor closes. Clearing name_ makes a second call do
    // nothing.
    fd_.reset();
    if (!name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
    folder_.reset();
    name_.clear();
}

bool DownloadFile::flush(NetError& error)
{
    // fsync pushes the data to storage before the file is named; on failure the partial file is
    // removed.
    if (::fsync(fd_.get()) == 0) return true;
    error = writeError("Cannot write the file", errno);
    discard();
    return false;
}

bool DownloadFile::putInPlace(const std::string& destination, ReplaceExisting replace, NetError& error)
{
    int code = 0;
    if (isUnnamed()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        // linkat through /proc/self/fd with AT_SYMLINK_FOLLOW names the open file itself. It never
        // replaces, and fails with EEXIST when the destination exists.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fd_.reset();
            return true;
        }
        code = errno;
        if (code == EEXIST && replace == ReplaceExisting::Yes) {
            // Something is there: the file takes a hidden name beside it, then is renamed over it.
            FileDescriptor folder = openFolder(folderOf(destination));
            // Each try links under a fresh hidden name in the destination's own folder, so the
            // renameat2 below stays within one folder.
            for (int attempt = 0; folder.valid() && attempt < kNameAttempts; ++attempt) {
                std::string name = temporaryName(destination);
                if (::linkat(AT_FDCWD, self.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    // From here the file counts as named: it falls through to the rename, and a
                    // failure there unlinks this hidden name.
                    folder_ = std::move(folder);
                    name_ = std::move(name);
                    break;
                }
                if (errno != EEXIST) break;
            }
            // 0 marks a hidden name taken; otherwise errno comes from the last linkat, or from
            // openFolder when the loop never ran.
            code = name_.empty() ? errno : 0;
        }
        if (name_.empty()) {
            // A name taken and not to be replaced keeps the file for another name.
            if (code != EEXIST || replace == ReplaceExisting::Yes) discard();
            error = code == EEXIST ? destinationExists() : writeError("Cannot put the file in place", code);
            return false;
        }
    }
    // RENAME_NOREPLACE makes the rename fail with EEXIST rather than overwrite; flag 0 replaces
    // the destination atomically.
    int result = ::renameat2(folder_.get(), name_.c_str(), AT_FDCWD, destination.c_str(),
                             replace == ReplaceExisting::Yes ? 0 : RENAME_NOREPLACE);
    if (result == 0) {
        fd_.reset();
        folder_.reset();
        name_.clear();
        return true;
    }
    code = errno;
    // As in the unnamed case, EEXIST with replacement refused keeps the file for another
    // destination.
    if (code != EEXIST || replace == ReplaceExisting::Yes) discard();
    error = code == EEXIST ? destinationExists() : writeError("Cannot put the file in place", code);
    return false;
}

} // namespace morvelt
