#include "core/RarExtractor.h"

#include "platform/foundation/Log.h"

// The library's interface header picks its Unix definitions (CALLBACK, LPARAM, HANDLE) from _UNIX.
#ifndef _UNIX
#define _UNIX
#endif
#include <unrar/dll.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace morvelt {

namespace {

constexpr uint64_t kUnknownSize = 0x7fffffff7fffffffull; // the library's "size not stored"

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// The library's wide names are UTF-32 here, but names from the 1.5-4.x format may carry UTF-16
// surrogate pairs; those are joined, and anything that is no character becomes U+FFFD.
std::string utf8OfWide(const wchar_t* wide, size_t capacity)
{
    std::string out;
    for (size_t i = 0; i < capacity && wide[i]; ++i) {
        uint32_t cp = uint32_t(wide[i]);
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < capacity) {
            uint32_t low = uint32_t(wide[i + 1]);
            if (low >= 0xdc00 && low < 0xe000) {
                appendUtf8(out, 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }
        if ((cp >= 0xd800 && cp < 0xe000) || cp > 0x10ffff)
            cp = 0xfffd;
        appendUtf8(out, cp);
    }
    return out;
}

// The entry's name as listing and extraction both use it: the wide name, else the byte name.
std::string nameOf(const RARHeaderDataEx& header)
{
    if (header.FileNameW[0])
        return utf8OfWide(header.FileNameW, std::size(header.FileNameW));
    return std::string(header.FileName, strnlen(header.FileName, sizeof header.FileName));
}

uint64_t unpackedSize(const RARHeaderDataEx& header)
{
    return (uint64_t(header.UnpSizeHigh) << 32) | header.UnpSize;
}

// The name's components below the target: empty ones (a leading "/", "//") and "." add nothing, ".."
// removes the previous one. None when the name climbs out of the target.
std::optional<std::vector<std::string>> componentsOf(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Closes now and reports what close said: a file's last write errors may only show here.
    int close() { return ::close(std::exchange(fd_, -1)); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens the folder made of `parts[0, count)` below `root`, creating the missing ones. Every component
// is opened without following a symbolic link, so a link inside the target cannot lead out of it.
Fd openFolder(int root, const std::vector<std::string>& parts, size_t count)
{
    Fd folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count && folder.valid(); ++i) {
        const char* part = parts[i].c_str();
        int next = ::openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(folder.get(), part, 0777) == 0 || errno == EEXIST)
                next = ::openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        folder = Fd(next);
    }
    return folder;
}

// Receives an entry's data from the library's callback and writes it to the open temporary file.
// A failed write is remembered and the rest of the entry is read and dropped, so the walk through
// the archive goes on.
struct Sink {
    int fd = -1;
    bool failed = false;
    uint64_t written = 0;

    void take(const unsigned char* data, size_t size)
    {
        written += size;
        if (fd < 0 || failed)
            return;
        while (size) {
            ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = true;
                return;
            }
            data += n;
            size -= size_t(n);
        }
    }
};

// Refuses every request to wait (a password, the next volume); hands data to the Sink, if any.
int CALLBACK libraryCallback(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    if (message == UCM_PROCESSDATA) {
        if (auto* sink = reinterpret_cast<Sink*>(userData))
            sink->take(reinterpret_cast<const unsigned char*>(p1), size_t(p2));
        return 1;
    }
    return -1;
}

class Archive {
public:
    Archive(const std::string& path, unsigned mode, Sink* sink)
    {
        RAROpenArchiveDataEx data;
        std::memset(&data, 0, sizeof data);
        data.ArcName = const_cast<char*>(path.c_str());
        data.OpenMode = mode;
        // Given at open already: an archive with encrypted headers asks for its password there.
        data.Callback = libraryCallback;
        data.UserData = reinterpret_cast<LPARAM>(sink);
        handle_ = RAROpenArchiveEx(&data);
        if (handle_ && data.OpenResult != ERAR_SUCCESS) {
            RARCloseArchive(handle_);
            handle_ = nullptr;
        }
        if (handle_)
            RARSetCallback(handle_, libraryCallback, reinterpret_cast<LPARAM>(sink));
    }
    ~Archive()
    {
        if (handle_)
            RARCloseArchive(handle_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

std::string temporaryName()
{
    static thread_local std::mt19937_64 random { std::random_device {}() };
    char name[32];
    snprintf(name, sizeof name, ".morvelt-%016llx", static_cast<unsigned long long>(random()));
    return name;
}

// Creates a new temporary file in `folder`; never opens one that exists.
Fd createTemporary(int folder, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName();
        int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return Fd(fd);
    }
    return Fd();
}

// Makes the target folder with its missing intermediates when nothing is at that path, then opens it.
Fd openTarget(const std::string& targetFolder)
{
    struct stat st;
    if (::lstat(targetFolder.c_str(), &st) != 0 && errno == ENOENT) {
        std::error_code error;
        std::filesystem::create_directories(targetFolder, error);
    }
    return Fd(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::optional<std::vector<RarExtractor::Entry>> RarExtractor::list(const std::string& archivePath)
{
    Archive archive(archivePath, RAR_OM_LIST, nullptr);
    if (!archive.handle())
        return std::nullopt;
    std::vector<Entry> entries;
    auto header = std::make_unique<RARHeaderDataEx>();
    for (;;) {
        int result = RARReadHeaderEx(archive.handle(), header.get());
        if (result == ERAR_END_ARCHIVE)
            return entries;
        if (result != ERAR_SUCCESS)
            return std::nullopt;
        entries.push_back({ nameOf(*header), (header->Flags & RHDF_DIRECTORY) != 0, unpackedSize(*header),
                            (header->Flags & RHDF_ENCRYPTED) != 0 });
        if (RARProcessFile(archive.handle(), RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS)
            return std::nullopt;
    }
}

bool RarExtractor::extract(const std::string& archivePath, const std::string& targetFolder)
{
    if (targetFolder.empty())
        return false;
    Sink sink;
    Archive archive(archivePath, RAR_OM_EXTRACT, &sink);
    if (!archive.handle())
        return false;
    Fd target = openTarget(targetFolder);
    if (!target.valid()) {
        Log::line("RarExtractor", "cannot open the target folder: " + std::string(strerror(errno)));
        return false;
    }

    bool allWritten = true;
    auto header = std::make_unique<RARHeaderDataEx>();
    // The parent folder of the last entry stays open: entries of one folder usually follow each other.
    std::vector<std::string> lastParent;
    Fd lastParentFd;
    for (;;) {
        int result = RARReadHeaderEx(archive.handle(), header.get());
        if (result == ERAR_END_ARCHIVE)
            return allWritten;
        if (result != ERAR_SUCCESS) {
            Log::line("RarExtractor", "cannot read a header (" + std::to_string(result) + ")");
            return false;
        }

        std::string name = nameOf(*header);
        bool isFolder = (header->Flags & RHDF_DIRECTORY) != 0;
        auto parts = componentsOf(name);

        // Where the entry goes. A name that climbs out of the target is read (the library still
        // judges it) but not written. Links are never made (the library hands out no data for them
        // either): a symbolic link or junction is skipped like such a name; a hard link or file copy,
        // whose data is another entry's, is an entry that could not be written.
        bool written = true;
        bool isLink = header->RedirType >= 1 && header->RedirType <= 3;
        bool isReference = header->RedirType > 3;
        std::string temporary;
        Fd file;
        if (!parts) {
            Log::line("RarExtractor", "skipped an entry whose name leads out of the target folder");
        } else if (isFolder) {
            written = openFolder(target.get(), *parts, parts->size()).valid();
        } else if (parts->empty()) {
            written = false; // a file cannot take the target folder's own place
        } else {
            std::vector<std::string> parentParts(parts->begin(), parts->end() - 1);
            if (!lastParentFd.valid() || parentParts != lastParent) {
                lastParentFd = openFolder(target.get(), parentParts, parentParts.size());
                lastParent = lastParentFd.valid() ? parentParts : std::vector<std::string> {};
            }
            if (isLink)
                Log::line("RarExtractor", "skipped a link entry");
            else if (lastParentFd.valid() && !isReference)
                file = createTemporary(lastParentFd.get(), temporary);
            written = lastParentFd.valid() && (isLink || file.valid());
        }

        sink = Sink { file.get(), false, 0 };
        result = RARProcessFile(archive.handle(), RAR_TEST, nullptr, nullptr);
        uint64_t announced = unpackedSize(*header);
        bool complete = !sink.failed && (isFolder || announced == kUnknownSize || sink.written == announced);
        sink = Sink {};
        if (file.valid() && file.close() != 0)
            complete = false;
        // The temporary file either replaces the target, whole and checked, or goes.
        if (!temporary.empty()) {
            bool renamed = result == ERAR_SUCCESS && complete
                && ::renameat(lastParentFd.get(), temporary.c_str(), lastParentFd.get(), parts->back().c_str()) == 0;
            if (!renamed) {
                ::unlinkat(lastParentFd.get(), temporary.c_str(), 0);
                written = false;
            }
        }
        if (result != ERAR_SUCCESS) {
            Log::line("RarExtractor", "the library cannot deliver an entry (" + std::to_string(result) + ")");
            return false;
        }
        if (!written) {
            Log::line("RarExtractor", "an entry could not be written");
            allWritten = false;
        }
    }
}

} // namespace morvelt
