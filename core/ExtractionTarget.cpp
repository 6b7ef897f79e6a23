#include "core/ExtractionTarget.h"

#include "core/TemporaryFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace morvelt {

namespace {

const std::string kTemporaryPrefix = ".morvelt-";
const std::string kTemporarySuffix = ".part";

} // namespace

std::string ExtractionTarget::joinComponents(const std::vector<std::string>& components, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; i++) out += (i ? "/" : "") + components[i];
    return out;
}

ExtractionTarget::ExtractionTarget(std::string root, RecordMade record, TargetFolder folder) :
    root_(std::move(root)),
    record_(record),
    umask_(FileManager::processUmask()),
    folder_(folder)
{
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

ExtractionTarget::~ExtractionTarget() = default;

std::optional<std::vector<std::string>> ExtractionTarget::componentsOf(std::string_view name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool ExtractionTarget::prepare()
{
    if (prepared_) return *prepared_;
    prepared_ = false;
    if (root_.empty()) return false;
    // Find the deepest ancestor that exists, then create downwards, remembering the topmost made.
    std::filesystem::path target(root_);
    std::vector<std::filesystem::path> missing;
    for (auto p = target; !p.empty(); p = p.parent_path()) {
        struct stat st;
        if (lstat(p.c_str(), &st) == 0) {
            if (p == target && S_ISDIR(st.st_mode) && folder_ != TargetFolder::MayExist && record_ == RecordMade::Yes)
                createdRoot_ = root_;
            break;
        }
        if (errno != ENOENT) return false;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Only a folder this mkdir made counts as ours: one that appeared meanwhile is not removed later.
        if (!FileManager::faultInjected() && mkdir(it->c_str(), 0777) == 0) {
            if (record_ == RecordMade::Yes) {
                if (!createdRoot_) createdRoot_ = it->string();
                createdAbove_.push_back(it->string());
            }
        } else if (errno != EEXIST) {
            return false;
        }
    }
    rootFd_.reset(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    prepared_ = rootFd_.valid();
    // In a folder made for the run without a default ACL (its sub-folders are the run's and inherit
    // none), a new file's mode is exactly 0666 less the umask: a recorded mode equal to it needs no
    // change.
    if (*prepared_ && folder_ != TargetFolder::MayExist)
        creationModeKnown_ = fgetxattr(rootFd_.get(), "system.posix_acl_default", nullptr, 0) < 0 && errno == ENODATA;

    return *prepared_;
}

int ExtractionTarget::openFolder(const std::vector<std::string>& components, size_t count)
{
    if (!prepare()) return -1;
    if (count == 0) return rootFd_.get();
    if (cachedFd_.valid() && cachedComponents_.size() == count &&
        std::equal(cachedComponents_.begin(), cachedComponents_.end(), components.begin()))
        return cachedFd_.get();
    cachedFd_.reset();
    cachedComponents_.clear();

    // Each step's descriptor is owned by `held` except the root's.
    FileDescriptor held;
    int fd = rootFd_.get();
    for (size_t i = 0; i < count; i++) {
        const char* name = components[i].c_str();
        int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (!FileManager::faultInjected() && mkdirat(fd, name, 0777) == 0) {
                if (record_ == RecordMade::Yes) createdFolders_.push_back(joinComponents(components, i + 1));
            } else if (errno != EEXIST) {
                return -1;
            }
            next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) return -1; // a file or a symbolic link is in the way
        held.reset(next);
        fd = next;
    }
    cachedFd_ = std::move(held);
    cachedComponents_.assign(components.begin(), components.begin() + count);
    return fd;
}

ExtractionTarget::PendingFile ExtractionTarget::beginFile(const std::vector<std::string>& components)
{
    PendingFile file;
    if (components.empty()) return file;
    int dir = openFolder(components, components.size() - 1);
    if (dir < 0) return file;
    // An unnamed file: it takes its name only when complete (linked in through /proc), and one dropped
    // unfinished vanishes by itself. Where the file system cannot make one, a named temporary file to
    // be renamed over the place.
    static const bool canLinkUnnamed = access("/proc/self/fd", X_OK) == 0;
    if (FileManager::faultInjected()) return file; // the file could not be made
    if (folder_ == TargetFolder::PrivateToThisRun) {
        file.fd_.reset(
            openat(dir, components.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        file.underItsName_ = file.fd_.valid();
    }
    if (canLinkUnnamed && !file.fd_.valid()) file.fd_.reset(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file.fd_.valid()) {
        struct stat st;
        file.existed_ = fstatat(dir, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        auto temp = createTemporaryFile(dir, kTemporaryPrefix, kTemporarySuffix);
        if (!temp) return file;
        file.fd_ = std::move(temp->fd);
        file.tempName_ = std::move(temp->name);
    }
    file.dirFd_ = dir;
    file.name_ = components.back();
    file.relativePath_ = joinComponents(components, components.size());
    return file;
}

FileDescriptor ExtractionTarget::openFile(const std::vector<std::string>& components)
{
    if (components.empty()) return FileDescriptor();
    int dir = openFolder(components, components.size() - 1);
    if (dir < 0) return FileDescriptor();
    FileDescriptor fd(openat(dir, components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.valid() && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
    return fd;
}

ExtractionTarget::PendingFile::PendingFile(PendingFile&& other) noexcept :
    fd_(std::move(other.fd_)),
    dirFd_(std::exchange(other.dirFd_, -1)),
    existed_(other.existed_),
    name_(std::move(other.name_)),
    relativePath_(std::move(other.relativePath_)),
    tempName_(std::move(other.tempName_)),
    underItsName_(other.underItsName_)
{
}

ExtractionTarget::PendingFile& ExtractionTarget::PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard();
        fd_ = std::move(other.fd_);
        dirFd_ = std::exchange(other.dirFd_, -1);
        existed_ = other.existed_;
        name_ = std::move(other.name_);
        relativePath_ = std::move(other.relativePath_);
        tempName_ = std::move(other.tempName_);
        underItsName_ = other.underItsName_;
    }
    return *this;
}

ExtractionTarget::PendingFile::~PendingFile()
{
    discard();
}

void ExtractionTarget::PendingFile::discard()
{
    fd_.reset(); // an unnamed file goes with its last descriptor
    if (dirFd_ >= 0 && !tempName_.empty()) unlinkat(dirFd_, tempName_.c_str(), 0);
    if (dirFd_ >= 0 && underItsName_) unlinkat(dirFd_, name_.c_str(), 0);
    dirFd_ = -1;
}

ExtractionTarget::PendingFile::Linked ExtractionTarget::PendingFile::linkIn(const std::function<bool()>& mayReplace)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    const int dir = dirFd_;
    if (linkat(AT_FDCWD, self.c_str(), dir, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return Linked::Yes;
    if (errno != EEXIST) return Linked::Failed;
    // Something is at the place: it is replaced like an existing file, when that is allowed.
    existed_ = true;
    if (mayReplace && !mayReplace()) return Linked::Refused;
    auto temp = claimTemporaryName(kTemporaryPrefix, kTemporarySuffix, [&](const std::string& name) {
        return linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!temp) return Linked::Failed;
    tempName_ = std::move(*temp);
    return Linked::Yes;
}

bool ExtractionTarget::PendingFile::write(const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = FileManager::faultInjected() ? -1 : ::write(fd_.get(), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ExtractionTarget::commitFile(PendingFile& file, const FileMetadata& metadata,
                                  const std::function<bool()>& mayReplace)
{
    if (!file.valid()) return false;
    const mode_t mode = metadata.mode ? *metadata.mode & 0777 & ~umask_ : 0;
    if (metadata.mode && !(creationModeKnown_ && mode == (0666 & ~umask_)) && fchmod(file.fd_.get(), mode) != 0)
        Log::line("ExtractionTarget", "Failed to set attributes");
    if (auto mtime = metadata.mtime) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(*mtime);
        times[1].tv_nsec = 0;
        if (futimens(file.fd_.get(), times) != 0) Log::line("ExtractionTarget", "Failed to set attributes");
    }
    // An unnamed file is linked in while it is still open; a named one (also one linked in under a
    // temporary name) is renamed over its place once closed. A file whose close fails may not hold
    // all its data: it does not stay, and replaces nothing.
    const int dir = file.dirFd_;
    if (FileManager::faultInjected()) {
        file.discard();
        return false;
    }
    if (file.underItsName_) {
        if (!file.fd_.close()) {
            file.discard();
            return false;
        }
        file.dirFd_ = -1; // in place
        if (record_ == RecordMade::Yes) createdFiles_.push_back(file.relativePath_);
        return true;
    }
    if (file.tempName_.empty()) {
        auto linked = file.linkIn(mayReplace);
        if (linked != PendingFile::Linked::Yes) {
            file.discard();
            return linked == PendingFile::Linked::Refused;
        }
    } else if (file.existed_ && mayReplace && !mayReplace()) {
        file.discard();
        return true;
    }
    const bool linkedUnderItsName = file.tempName_.empty();
    if (!file.fd_.close() ||
        (!linkedUnderItsName && renameat(dir, file.tempName_.c_str(), dir, file.name_.c_str()) != 0)) {
        if (linkedUnderItsName) unlinkat(dir, file.name_.c_str(), 0);
        file.discard();
        return false;
    }
    file.dirFd_ = -1; // in place: nothing left to discard
    if (record_ == RecordMade::Yes && !file.existed_) createdFiles_.push_back(file.relativePath_);
    return true;
}

void ExtractionTarget::abandonFile(PendingFile& file)
{
    file.discard();
}

int ExtractionTarget::openExistingParent(const std::string& relative, FileDescriptor& held, std::string& name)
{
    auto components = componentsOf(relative);
    if (!components || components->empty()) return -1;
    int fd = rootFd_.get();
    for (size_t i = 0; i + 1 < components->size(); i++) {
        int next = openat(fd, (*components)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1; // gone, or no longer a folder of ours
        held.reset(next);
        fd = next;
    }
    name = components->back();
    return fd;
}

void ExtractionTarget::removeWhatThisRunMade()
{
    cachedFd_.reset();
    cachedComponents_.clear();
    // Others may have saved into the target, even into folders the run made, while the run went on:
    // only the files the run made go, then the folders it made that this leaves empty, deepest first.
    if (rootFd_.valid()) {
        std::string name;
        for (auto& f : createdFiles_) {
            FileDescriptor held;
            int dir = openExistingParent(f, held, name);
            if (dir >= 0) unlinkat(dir, name.c_str(), 0);
        }
        for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) {
            FileDescriptor held;
            int dir = openExistingParent(*it, held, name);
            if (dir >= 0) unlinkat(dir, name.c_str(), AT_REMOVEDIR); // only succeeds on an empty folder
        }
        rootFd_.reset();
        prepared_.reset();
    }
    // The target itself when it was claimed for the run, and the folders made above it, when empty.
    if (folder_ != TargetFolder::MayExist && createdRoot_ == root_) rmdir(root_.c_str());
    for (auto it = createdAbove_.rbegin(); it != createdAbove_.rend(); ++it) rmdir(it->c_str());
    createdFiles_.clear();
    createdFolders_.clear();
    createdAbove_.clear();
}

} // namespace morvelt
