#include "platform/foundation/FileTree.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace morvelt {

namespace {

constexpr size_t chunkSize = 256 * 1024;

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// Opens `relative` below the folder `root` ("" is `root` itself) without following any link on the way.
int openBeneath(int root, const std::string& relative, int flags)
{
    const char* path = relative.empty() ? "." : relative.c_str();
    struct open_how how = {};
    how.flags = uint64_t(flags | O_CLOEXEC | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, root, path, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd); // EPERM: a filter refused the call
    return ::openat(root, path, flags | O_CLOEXEC | O_NOFOLLOW);
}

// The folder holding `path` (opened for walking only) and the last component of `path`.
Result<std::pair<FileDescriptor, std::string>> openParent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::string name = Path::lastPathComponent(trimmed);
    if (name.empty() || name == "/" || name == "." || name == "..")
        return Error{"Cannot work on " + path + ": not a named item", EINVAL};
    std::string folder = Path::stringByDeletingLastPathComponent(trimmed);
    if (folder.empty()) folder = trimmed.front() == '/' ? "/" : ".";
    FileDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return systemError("Cannot open", folder);
    return std::pair{std::move(fd), name};
}

// Sets the mode of the item open at `fd`, an O_PATH descriptor opened without following a link: the
// change reaches that very item, never what a link put in its place meanwhile would lead to.
bool setModeOf(int fd, mode_t mode)
{
    return ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode & 07777) == 0;
}

// Gives write permission back to the folder `name` in `parent` (which the caller made). A name that is
// no longer a folder (a link put there meanwhile) is left alone.
void makeFolderWritable(int parent, const std::string& name)
{
    FileDescriptor fd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 0700) == 0700) return;
    setModeOf(fd.get(), st.st_mode | 0700);
}

// Removes what `name` in the folder `relative` below `root` is. Holds no descriptor while it goes deeper.
Result<void> removeBelow(int root, const std::string& relative, const std::string& name, bool makeWritable,
                         const std::string& pathForErrors)
{
    FileDescriptor parent(openBeneath(root, relative, O_PATH | O_DIRECTORY));
    if (!parent.valid()) return systemError("Cannot remove", pathForErrors);
    struct stat st;
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError("Cannot remove", pathForErrors);
    if (!S_ISDIR(st.st_mode)) {
        if (FileManager::faultInjected() || ::unlinkat(parent.get(), name.c_str(), 0) != 0)
            return systemError("Cannot remove", pathForErrors);
        return {};
    }
    if (makeWritable) makeFolderWritable(parent.get(), name);
    const std::string folder = joined(relative, name);
    std::vector<std::string> folders;
    // What can go goes, as with `rm -r`; the first failure is the answer.
    std::optional<Error> failure;
    auto note = [&failure](Error error) {
        if (!failure) failure = std::move(error);
    };
    {
        FileDescriptor fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) return systemError("Cannot remove", pathForErrors);
        auto names = FileTree::namesIn(fd.get(), pathForErrors);
        if (!names) return names.error();
        for (const auto& child : *names) {
            struct stat childSt;
            if (::fstatat(fd.get(), child.c_str(), &childSt, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) note(systemError("Cannot remove", pathForErrors + "/" + child));
                continue; // ENOENT: gone meanwhile
            }
            if (S_ISDIR(childSt.st_mode)) {
                folders.push_back(child);
            } else if (FileManager::faultInjected() || ::unlinkat(fd.get(), child.c_str(), 0) != 0) {
                note(systemError("Cannot remove", pathForErrors + "/" + child));
            }
        }
    }
    parent.reset();
    for (const auto& child : folders) {
        auto removed = removeBelow(root, folder, child, makeWritable, pathForErrors + "/" + child);
        if (!removed) note(removed.error());
    }
    if (failure) return *failure;
    parent.reset(openBeneath(root, relative, O_PATH | O_DIRECTORY));
    if (!parent.valid()) return systemError("Cannot remove", pathForErrors);
    if (FileManager::faultInjected() || ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
        return systemError("Cannot remove", pathForErrors);
    return {};
}

// Gives the new item the source's permission bits and dates.
void copyMetadata(int fd, const struct stat& st)
{
    ::fchmod(fd, st.st_mode & 0777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

class TreeCopier {
public:
    TreeCopier(int srcRoot, int dstRoot, const std::atomic<bool>* stop, LinksInside links) :
        srcRoot_(srcRoot),
        dstRoot_(dstRoot),
        stop_(stop),
        links_(links)
    {
    }

    // Copies the folder contents of `srcRel` into the (made, empty) folder `dstRel`, then gives each
    // sub-folder its final mode once it is complete.
    Result<void> copyFolder(const std::string& srcRel, const std::string& dstRel, const std::string& pathForErrors)
    {
        std::vector<std::pair<std::string, struct stat>> folders;
        {
            FileDescriptor src(openBeneath(srcRoot_, srcRel, O_RDONLY | O_DIRECTORY));
            if (!src.valid()) return systemError("Cannot copy", pathForErrors);
            FileDescriptor dst(openBeneath(dstRoot_, dstRel, O_RDONLY | O_DIRECTORY));
            if (!dst.valid()) return systemError("Cannot copy to", dstRel);
            auto names = FileTree::namesIn(src.get(), pathForErrors);
            if (!names) return names.error();
            for (const auto& name : *names) {
                const std::string childPath = pathForErrors + "/" + name;
                struct stat st;
                if (::fstatat(src.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return systemError("Cannot copy", childPath);
                if (S_ISDIR(st.st_mode)) {
                    if (FileManager::faultInjected() || ::mkdirat(dst.get(), name.c_str(), 0700) != 0)
                        return systemError("Cannot copy to", joined(dstRel, name));
                    folders.emplace_back(name, st);
                    continue;
                }
                auto copied = copyLeaf(src.get(), name, dst.get(), name, st, childPath, joined(dstRel, name));
                if (!copied) return copied;
            }
        }
        for (const auto& [name, st] : folders) {
            const std::string child = joined(dstRel, name);
            auto copied = copyFolder(joined(srcRel, name), child, pathForErrors + "/" + name);
            if (!copied) return copied;
            finishFolder(child, st);
        }
        return {};
    }

    void finishFolder(const std::string& dstRel, const struct stat& st)
    {
        FileDescriptor fd(openBeneath(dstRoot_, dstRel, O_RDONLY | O_DIRECTORY));
        if (fd.valid()) copyMetadata(fd.get(), st);
    }

    // A file or link (anything but a folder).
    Result<void> copyLeaf(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName,
                          const struct stat& st, const std::string& pathForErrors, const std::string& dstRel)
    {
        if (S_ISLNK(st.st_mode)) {
            if (links_ == LinksInside::LeaveOut) {
                Log::line("FileTree", "Left out the link " + pathForErrors);
                return {};
            }
            std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
            ssize_t n = ::readlinkat(srcDir, srcName.c_str(), target.data(), target.size());
            if (n < 0) return systemError("Cannot copy", pathForErrors);
            target.resize(size_t(n));
            if (FileManager::faultInjected() || ::symlinkat(target.c_str(), dstDir, dstName.c_str()) != 0)
                return systemError("Cannot copy to", dstRel);
            return {};
        }
        if (!S_ISREG(st.st_mode))
            return Error{"Cannot copy " + pathForErrors + ": not a file, folder or link", ENOTSUP};

        const auto identity = std::pair{st.st_dev, st.st_ino};
        if (st.st_nlink > 1) {
            // A second name of a file copied already: the copy gets a second name too.
            auto first = linkedFiles_.find(identity);
            if (first != linkedFiles_.end()) {
                if (FileManager::faultInjected() ||
                    ::linkat(dstRoot_, first->second.c_str(), dstDir, dstName.c_str(), 0) != 0)
                    return systemError("Cannot copy to", dstRel);
                return {};
            }
        }
        FileDescriptor in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.valid()) return systemError("Cannot copy", pathForErrors);
        FileDescriptor out(
            FileManager::faultInjected()
                ? -1
                : ::openat(dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) return systemError("Cannot copy to", dstRel);
        auto copied = copyData(in.get(), out.get(), st.st_size, pathForErrors, dstRel);
        if (copied) copyMetadata(out.get(), st);
        if (copied && !out.close()) copied = systemError("Cannot write", dstRel);
        if (!copied) {
            ::unlinkat(dstDir, dstName.c_str(), 0);
            return copied;
        }
        if (st.st_nlink > 1) linkedFiles_.emplace(identity, dstRel);
        return {};
    }

private:
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    // Copies the data of `in` to `out`, leaving the holes of a sparse file as holes.
    Result<void> copyData(int in, int out, off_t size, const std::string& pathForErrors, const std::string& dstRel)
    {
        if (!buffer_) buffer_ = std::make_unique<char[]>(chunkSize);
        off_t position = 0, written = 0;
        while (position < size) {
            off_t data = ::lseek(in, position, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) break; // only a hole is left
                if (errno != EINVAL && errno != EOPNOTSUPP) return systemError("Cannot read", pathForErrors);
                data = position; // the file system does not tell holes: copy everything
            }
            off_t hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0 || hole > size) hole = size;
            for (off_t at = data; at < hole;) {
                if (stopped()) return Error{"Stopped copying " + pathForErrors, ECANCELED};
                const size_t want = size_t(std::min<off_t>(off_t(chunkSize), hole - at));
                const ssize_t n = ::pread(in, buffer_.get(), want, at);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return systemError("Cannot read", pathForErrors);
                }
                if (n == 0) { // the file shrank meanwhile
                    hole = at;
                    break;
                }
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = FileManager::faultInjected()
                        ? -1
                        : ::pwrite(out, buffer_.get() + done, size_t(n - done), at + done);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        return systemError("Cannot write", dstRel);
                    }
                    done += w;
                }
                at += n;
                written = at;
            }
            position = hole;
        }
        // A hole at the end: the size is set without writing it.
        if (written < size && (FileManager::faultInjected() || ::ftruncate(out, size) != 0))
            return systemError("Cannot write", dstRel);
        return {};
    }

    int srcRoot_, dstRoot_;
    const std::atomic<bool>* stop_;
    LinksInside links_;
    std::map<std::pair<dev_t, ino_t>, std::string> linkedFiles_; // the first copy of a linked file, below dstRoot_
    std::unique_ptr<char[]> buffer_;
};

} // namespace

Result<std::vector<std::string>> FileTree::namesIn(int fd, std::string_view pathForErrors)
{
    int dupFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dupFd < 0) return systemError("Cannot read folder", pathForErrors);
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        int code = errno;
        ::close(dupFd);
        return systemError("Cannot read folder", pathForErrors, code);
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    int code = errno;
    ::closedir(dir);
    if (code) return systemError("Cannot read folder", pathForErrors, code);
    return names;
}

Result<void> FileTree::copy(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                            LinksInside links)
{
    auto source = openParent(from);
    if (!source) return source.error();
    auto target = openParent(to);
    if (!target) return target.error();
    const int srcRoot = source->first.get(), dstRoot = target->first.get();
    const std::string &srcName = source->second, &dstName = target->second;

    struct stat st;
    if (::fstatat(srcRoot, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return systemError("Cannot copy", from);
    TreeCopier copier(srcRoot, dstRoot, stop, links);
    if (!S_ISDIR(st.st_mode)) return copier.copyLeaf(srcRoot, srcName, dstRoot, dstName, st, from, dstName);

    if (FileManager::faultInjected() || ::mkdirat(dstRoot, dstName.c_str(), 0700) != 0)
        return systemError("Cannot copy to", to);
    // From here on the target is ours: any failure removes it again.
    auto copied = copier.copyFolder(srcName, dstName, from);
    if (!copied) {
        (void)removeBelow(dstRoot, "", dstName, true, to);
        return copied;
    }
    copier.finishFolder(dstName, st);
    return {};
}

Result<void> FileTree::checkRemovable(const std::string& path)
{
    const uid_t user = ::geteuid();
    if (user == 0) return {};
    auto parent = openParent(path);
    if (!parent) return parent.error();
    const int root = parent->first.get();
    struct stat st;
    if (::fstatat(root, parent->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError("Cannot remove", path);
    if (!S_ISDIR(st.st_mode)) return {};
    // Folders still to look into, by their path below `root`; no descriptor is held across levels.
    std::vector<std::string> folders{parent->second};
    // The folders given read permission for the walk get their modes back, the deepest first.
    struct LentModes {
        int root;
        std::vector<std::pair<std::string, mode_t>> modes;
        ~LentModes()
        {
            for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
                FileDescriptor fd(openBeneath(root, it->first, O_PATH | O_DIRECTORY));
                if (!fd.valid() || !setModeOf(fd.get(), it->second))
                    Log::line("FileTree", "Cannot give back the permissions of " + it->first);
            }
        }
    } lent{root, {}};
    while (!folders.empty()) {
        const std::string relative = std::move(folders.back());
        folders.pop_back();
        const std::string shown = joined(Path::stringByDeletingLastPathComponent(path), relative);
        FileDescriptor fd(openBeneath(root, relative, O_PATH | O_DIRECTORY));
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return systemError("Cannot remove", shown);
        const bool own = st.st_uid == user;
        // A folder of this user can be given the permission it lacks; another's must grant it.
        if (!own && ::faccessat(fd.get(), ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0)
            return systemError("Cannot remove", shown, EACCES);
        const bool sticky = !own && (st.st_mode & S_ISVTX);
        // One of this user's that cannot be read or searched as it is gets its permission from the
        // removal itself; what it holds is looked into all the same, with the permission lent until
        // the walk ends.
        if (own && (st.st_mode & 0500) != 0500) {
            if (!setModeOf(fd.get(), st.st_mode | 0500)) return systemError("Cannot remove", shown);
            lent.modes.emplace_back(relative, st.st_mode);
        }
        FileDescriptor listing(openBeneath(root, relative, O_RDONLY | O_DIRECTORY));
        if (!listing.valid()) return systemError("Cannot remove", shown);
        auto names = namesIn(listing.get(), shown);
        if (!names) return names.error();
        for (const auto& name : *names) {
            struct stat child;
            if (::fstatat(listing.get(), name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone
            if (sticky && child.st_uid != user) return systemError("Cannot remove", shown + "/" + name, EACCES);
            if (S_ISDIR(child.st_mode)) folders.push_back(joined(relative, name));
        }
    }
    return {};
}

Result<void> FileTree::remove(const std::string& path, bool makeWritable)
{
    auto parent = openParent(path);
    if (!parent) return parent.error();
    return removeBelow(parent->first.get(), "", parent->second, makeWritable, path);
}

} // namespace morvelt

namespace morvelt {

namespace {

// The names leading from `root` to `path`, each one plain name (none for `root` itself).
Result<std::vector<std::string>> namesBelow(const std::string& root, const std::string& path)
{
    std::vector<std::string> names;
    if (path == root) return names;
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return Error{path + " is not below " + root, EINVAL};
    for (size_t start = root.size() + 1; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        names.push_back(path.substr(start, end - start));
        if (!FileManager::isSafeComponent(names.back()))
            return Error{path + " is not a plain path below " + root, EINVAL};
        start = end + 1;
    }
    return names;
}

// Opens the folder `root`, then each of `count` first `names` in turn, for walking only, never through a link.
Result<FileDescriptor> walkBeneath(const std::string& root, const std::vector<std::string>& names, size_t count,
                                   const std::string& pathForErrors)
{
    FileDescriptor folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return systemError("Cannot open", root);
    for (size_t i = 0; i < count; ++i) {
        // O_NOFOLLOW with O_PATH opens a link itself, which O_DIRECTORY then refuses.
        FileDescriptor next(::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int code = errno;
            struct stat st;
            const bool link =
                ::fstatat(folder.get(), names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            return systemError("Cannot open", pathForErrors, link ? ELOOP : code);
        }
        folder = std::move(next);
    }
    return folder;
}

} // namespace

Result<FileDescriptor> FileTree::openFolderBeneath(const std::string& root, const std::string& path)
{
    auto names = namesBelow(root, path);
    if (!names) return names.error();
    return walkBeneath(root, *names, names->size(), path);
}

Result<void> FileTree::removeBeneath(const std::string& root, const std::string& path, bool makeWritable)
{
    auto names = namesBelow(root, path);
    if (!names) return Error{"Cannot remove " + names.error().message, names.error().code};
    if (names->empty()) return Error{"Cannot remove " + path + ": it is " + root + " itself", EINVAL};
    auto folder = walkBeneath(root, *names, names->size() - 1, path);
    if (!folder) return folder.error();
    return removeBelow(folder->get(), "", names->back(), makeWritable, path);
}

} // namespace morvelt
