#include "core/ExtractionTarget.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

std::string joinComponents(const std::vector<std::string>& components, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; i++) out += (i ? "/" : "") + components[i];
    return out;
}

// The process's file-creation mask, read without changing it (umask() would set it, racing with
// other threads that create files); 022 when the kernel does not say.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
}

} // namespace

ExtractionTarget::ExtractionTarget(std::string root, RecordMade record, TargetFolder folder) :
    root_(std::move(root)),
    record_(record),
    umask_(currentUmask()),
    folder_(folder)
{
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

ExtractionTarget::~ExtractionTarget()
{
    if (cachedFd_ >= 0) close(cachedFd_);
    if (rootFd_ >= 0) close(rootFd_);
}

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
        if (mkdir(it->c_str(), 0777) == 0) {
            if (record_ == RecordMade::Yes && !createdRoot_) createdRoot_ = it->string();
        } else if (errno != EEXIST) {
            return false;
        }
    }
    rootFd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    prepared_ = rootFd_ >= 0;
    return *prepared_;
}

int ExtractionTarget::openFolder(const std::vector<std::string>& components, size_t count)
{
    if (!prepare()) return -1;
    if (count == 0) return rootFd_;
    if (cachedFd_ >= 0 && cachedComponents_.size() == count &&
        std::equal(cachedComponents_.begin(), cachedComponents_.end(), components.begin()))
        return cachedFd_;
    if (cachedFd_ >= 0) close(cachedFd_);
    cachedFd_ = -1;
    cachedComponents_.clear();

    int fd = rootFd_;
    for (size_t i = 0; i < count; i++) {
        const char* name = components[i].c_str();
        int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (mkdirat(fd, name, 0777) == 0) {
                if (record_ == RecordMade::Yes && !createdRoot_)
                    createdFolders_.push_back(joinComponents(components, i + 1));
            } else if (errno != EEXIST) {
                if (fd != rootFd_) close(fd);
                return -1;
            }
            next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd != rootFd_) close(fd);
        if (next < 0) return -1; // a file or a symbolic link is in the way
        fd = next;
    }
    cachedFd_ = fd;
    cachedComponents_.assign(components.begin(), components.begin() + count);
    return fd;
}

ExtractionTarget::PendingFile ExtractionTarget::beginFile(const std::vector<std::string>& components)
{
    PendingFile file;
    if (components.empty()) return file;
    int dir = openFolder(components, components.size() - 1);
    if (dir < 0) return file;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string temp =
            ".morvelt-" + std::to_string(random() % 1000000000ULL) + "-" + std::to_string(tempCounter_++) + ".part";
        int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st;
            file.fd_ = fd;
            file.dirFd_ = dir;
            file.existed_ = fstatat(dir, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            file.name_ = components.back();
            file.tempName_ = std::move(temp);
            file.relativePath_ = joinComponents(components, components.size());
            return file;
        }
        if (errno != EEXIST) break;
    }
    return file;
}

bool ExtractionTarget::PendingFile::write(const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, bytes, size);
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
    if (metadata.mode && fchmod(file.fd_, *metadata.mode & 0777 & ~umask_) != 0)
        Log::line("ExtractionTarget", "Failed to set attributes");
    if (auto mtime = metadata.mtime) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(*mtime);
        times[1].tv_nsec = 0;
        if (futimens(file.fd_, times) != 0) Log::line("ExtractionTarget", "Failed to set attributes");
    }
    bool ok = close(file.fd_) == 0;
    file.fd_ = -1;
    if (ok) ok = renameat(file.dirFd_, file.tempName_.c_str(), file.dirFd_, file.name_.c_str()) == 0;
    if (!ok) unlinkat(file.dirFd_, file.tempName_.c_str(), 0);
    else if (record_ == RecordMade::Yes && !file.existed_ && !createdRoot_) createdFiles_.push_back(file.relativePath_);
    file.dirFd_ = -1;
    return ok;
}

void ExtractionTarget::abandonFile(PendingFile& file)
{
    if (file.fd_ >= 0) close(file.fd_);
    if (file.dirFd_ >= 0) unlinkat(file.dirFd_, file.tempName_.c_str(), 0);
    file.fd_ = file.dirFd_ = -1;
}

void ExtractionTarget::removeWhatThisRunMade()
{
    if (cachedFd_ >= 0) close(cachedFd_);
    cachedFd_ = -1;
    cachedComponents_.clear();
    if (createdRoot_) {
        std::error_code ec;
        std::filesystem::remove_all(*createdRoot_, ec); // does not follow links
        return;
    }
    if (rootFd_ < 0) return;
    for (auto& f : createdFiles_) unlinkat(rootFd_, f.c_str(), 0);
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
        unlinkat(rootFd_, it->c_str(), AT_REMOVEDIR); // only succeeds on an empty folder
    createdFiles_.clear();
    createdFolders_.clear();
}

} // namespace morvelt
