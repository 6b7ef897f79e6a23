#include "platform/net/DownloadFile.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr int kNameAttempts = 100;

std::string folderOf(const std::string& path)
{
    std::string folder = Path::stringByDeletingLastPathComponent(path);
    return folder.empty() ? std::string(".") : folder;
}

std::string randomPart()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += size_t(n);
    }
    std::string text;
    for (unsigned char b : bytes) text += letters[b % (sizeof letters - 1)];
    return text;
}

// A hidden name for a file of `destination`'s name in `folder`.
std::string temporaryName(const std::string& folder, const std::string& destination)
{
    return folder + "/." + Path::lastPathComponent(destination).substr(0, 180) + ".part-" + randomPart();
}

bool sameFileSystem(const std::string& a, const std::string& b)
{
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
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

void DownloadFile::removeLeftovers()
{
    (void)FileManager::removeItem(leftoverFolder());
}

std::unique_ptr<DownloadFile> DownloadFile::open(const std::string& destination, NetError& error)
{
    const std::string folder = folderOf(destination);
    // An unnamed file is linked in through /proc when complete.
    static const bool canLinkUnnamed = ::access("/proc/self/fd", X_OK) == 0;
    if (canLinkUnnamed) {
        FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd.valid()) return std::unique_ptr<DownloadFile>(new DownloadFile(std::move(fd), {}));
    }
    std::string place = leftoverFolder();
    if (!FileManager::createFolder(place) || !sameFileSystem(place, folder)) place = folder;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = temporaryName(place, destination);
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.valid()) return std::unique_ptr<DownloadFile>(new DownloadFile(std::move(fd), std::move(path)));
        if (errno != EEXIST) break;
    }
    error = writeError("Cannot create the temporary file", errno);
    return nullptr;
}

DownloadFile::~DownloadFile()
{
    discard();
}

void DownloadFile::discard()
{
    fd_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

bool DownloadFile::flush(NetError& error)
{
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
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fd_.reset();
            return true;
        }
        code = errno;
        if (code == EEXIST && replace == ReplaceExisting::Yes) {
            // Something is there: the file takes a hidden name beside it, then is renamed over it.
            const std::string folder = folderOf(destination);
            for (int attempt = 0; attempt < kNameAttempts && path_.empty(); ++attempt) {
                std::string path = temporaryName(folder, destination);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) path_ = path;
                else if (errno != EEXIST) break;
            }
            code = path_.empty() ? errno : 0;
        }
        if (path_.empty()) {
            // A name taken and not to be replaced keeps the file for another name.
            if (code != EEXIST || replace == ReplaceExisting::Yes) discard();
            error = code == EEXIST ? destinationExists() : writeError("Cannot put the file in place", code);
            return false;
        }
    }
    int result = replace == ReplaceExisting::Yes
        ? std::rename(path_.c_str(), destination.c_str())
        : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
    if (result == 0) {
        fd_.reset();
        path_.clear();
        return true;
    }
    code = errno;
    if (code != EEXIST || replace == ReplaceExisting::Yes) discard();
    error = code == EEXIST ? destinationExists() : writeError("Cannot put the file in place", code);
    return false;
}

} // namespace morvelt
