#include "core/ExtractionTarget.h"

#include "core/TemporaryFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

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
            if (p == target && S_ISDIR(st.st_mode) && folder_ == TargetFolder::ClaimedForThisRun &&
                record_ == RecordMade::Yes)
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
            if (record_ == RecordMade::Yes && !createdRoot_) createdRoot_ = it->string();
        } else if (errno != EEXIST) {
            return false;
        }
    }
    rootFd_.reset(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    prepared_ = rootFd_.valid();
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
                if (record_ == RecordMade::Yes && !createdRoot_)
                    createdFolders_.push_back(joinComponents(components, i + 1));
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
    // The file keeps its own descriptor of the folder, so that it can remove its temporary file
    // whenever it goes, whatever the target has opened since.
    FileDescriptor folder(fcntl(dir, F_DUPFD_CLOEXEC, 0));
    auto temp = folder.valid() ? createTemporaryFile(dir, ".morvelt-", ".part") : std::nullopt;
    if (!temp) return file;
    struct stat st;
    file.fd_ = std::move(temp->fd);
    file.dirFd_ = std::move(folder);
    file.existed_ = fstatat(dir, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    file.name_ = components.back();
    file.tempName_ = std::move(temp->name);
    file.relativePath_ = joinComponents(components, components.size());
    return file;
}

ExtractionTarget::PendingFile::PendingFile(PendingFile&& other) noexcept = default;

ExtractionTarget::PendingFile& ExtractionTarget::PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard();
        fd_ = std::move(other.fd_);
        dirFd_ = std::move(other.dirFd_);
        existed_ = other.existed_;
        name_ = std::move(other.name_);
        tempName_ = std::move(other.tempName_);
        relativePath_ = std::move(other.relativePath_);
    }
    return *this;
}

ExtractionTarget::PendingFile::~PendingFile()
{
    discard();
}

void ExtractionTarget::PendingFile::discard()
{
    fd_.reset();
    if (dirFd_.valid()) unlinkat(dirFd_.get(), tempName_.c_str(), 0);
    dirFd_.reset();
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

bool ExtractionTarget::commitFile(PendingFile& file, const FileMetadata& metadata)
{
    if (!file.valid()) return false;
    if (metadata.mode && fchmod(file.fd_.get(), *metadata.mode & 0777 & ~umask_) != 0)
        Log::line("ExtractionTarget", "Failed to set attributes");
    if (auto mtime = metadata.mtime) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(*mtime);
        times[1].tv_nsec = 0;
        if (futimens(file.fd_.get(), times) != 0) Log::line("ExtractionTarget", "Failed to set attributes");
    }
    const int dir = file.dirFd_.get();
    if (!file.fd_.close() || FileManager::faultInjected() ||
        renameat(dir, file.tempName_.c_str(), dir, file.name_.c_str()) != 0) {
        file.discard();
        return false;
    }
    file.dirFd_.reset(); // in place: nothing left to discard
    if (record_ == RecordMade::Yes && !file.existed_ && !createdRoot_) createdFiles_.push_back(file.relativePath_);
    return true;
}

void ExtractionTarget::abandonFile(PendingFile& file)
{
    file.discard();
}

void ExtractionTarget::removeWhatThisRunMade()
{
    cachedFd_.reset();
    cachedComponents_.clear();
    if (createdRoot_) {
        std::error_code ec;
        std::filesystem::remove_all(*createdRoot_, ec); // does not follow links
        return;
    }
    if (!rootFd_.valid()) return;
    for (auto& f : createdFiles_) unlinkat(rootFd_.get(), f.c_str(), 0);
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
        unlinkat(rootFd_.get(), it->c_str(), AT_REMOVEDIR); // only succeeds on an empty folder
    createdFiles_.clear();
    createdFolders_.clear();
}

} // namespace morvelt
