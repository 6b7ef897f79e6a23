#include "core/RarExtractor.h"

#include "core/DosTime.h"
#include "core/ExtractionTarget.h"
#include "core/Utf8.h"
#include "platform/foundation/Log.h"

// The library's interface header picks its Unix definitions (CALLBACK, LPARAM, HANDLE) from _UNIX.
#ifndef _UNIX
#define _UNIX
#endif
#include <unrar/dll.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr uint64_t kUnknownSize = 0x7fffffff7fffffffull; // the library's "size not stored"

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
        if ((cp >= 0xd800 && cp < 0xe000) || cp > 0x10ffff) cp = 0xfffd;
        appendUtf8(out, cp);
    }
    return out;
}

// The entry's name as listing and extraction both use it: the wide name, else the byte name.
std::string nameOf(const RARHeaderDataEx& header)
{
    if (header.FileNameW[0]) return utf8OfWide(header.FileNameW, std::size(header.FileNameW));
    return std::string(header.FileName, strnlen(header.FileName, sizeof header.FileName));
}

uint64_t unpackedSize(const RARHeaderDataEx& header)
{
    return (uint64_t(header.UnpSizeHigh) << 32) | header.UnpSize;
}

// What a header records of a file: the permission bits from a Unix host, and the modification time
// (the library's 100 ns count since 1601, UTC; else the MS-DOS time in local time).
ExtractionTarget::FileMetadata metadataOf(const RARHeaderDataEx& header)
{
    constexpr unsigned kUnixHost = 3;
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    ExtractionTarget::FileMetadata metadata;
    if (header.HostOS == kUnixHost) metadata.mode = static_cast<mode_t>(header.FileAttr & 07777);
    uint64_t ticks = (uint64_t(header.MtimeHigh) << 32) | header.MtimeLow;
    if (ticks != 0) metadata.mtime = int64_t(ticks / 10000000) - kSecondsFrom1601To1970;
    else metadata.mtime = timeFromDosDateTime(header.FileTime);
    return metadata;
}

// Receives an entry's data from the library's callback and writes it to the pending file, if any.
// A failed write is remembered and the rest of the entry is read and dropped, so the walk through
// the archive goes on.
struct Sink {
    ExtractionTarget::PendingFile* file = nullptr;
    bool failed = false;
    uint64_t written = 0;

    void take(const unsigned char* data, size_t size)
    {
        written += size;
        if (file && file->valid() && !failed) failed = !file->write(data, size);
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
        if (handle_) RARSetCallback(handle_, libraryCallback, reinterpret_cast<LPARAM>(sink));
    }
    ~Archive()
    {
        if (handle_) RARCloseArchive(handle_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

} // namespace

std::optional<std::vector<RarExtractor::Entry>> RarExtractor::list(const std::string& archivePath)
{
    Archive archive(archivePath, RAR_OM_LIST, nullptr);
    if (!archive.handle()) return std::nullopt;
    std::vector<Entry> entries;
    auto header = std::make_unique<RARHeaderDataEx>();
    for (;;) {
        int result = RARReadHeaderEx(archive.handle(), header.get());
        if (result == ERAR_END_ARCHIVE) return entries;
        if (result != ERAR_SUCCESS) return std::nullopt;
        entries.push_back({nameOf(*header), (header->Flags & RHDF_DIRECTORY) != 0, unpackedSize(*header),
                           (header->Flags & RHDF_ENCRYPTED) != 0});
        if (RARProcessFile(archive.handle(), RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) return std::nullopt;
    }
}

bool RarExtractor::extract(const std::string& archivePath, const std::string& targetFolder)
{
    if (targetFolder.empty()) return false;
    // Nothing is ever removed after a failure, so what the run makes is not recorded.
    ExtractionTarget target(targetFolder, ExtractionTarget::RecordMade::No);
    {
        // Every header is read before any entry is written: an archive that cannot be listed whole
        // (a damaged header, a missing volume) answers NO with nothing extracted. Listing only seeks
        // over the data, so the run stays linear in the archive's size.
        Archive listing(archivePath, RAR_OM_LIST, nullptr);
        if (!listing.handle()) return false;
        if (!target.prepare()) {
            Log::line("RarExtractor", "cannot open the target folder: " + std::string(strerror(errno)));
            return false;
        }
        auto header = std::make_unique<RARHeaderDataEx>();
        for (;;) {
            int result = RARReadHeaderEx(listing.handle(), header.get());
            if (result == ERAR_END_ARCHIVE) break;
            if (result != ERAR_SUCCESS ||
                RARProcessFile(listing.handle(), RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) {
                Log::line("RarExtractor", "cannot list the archive (" + std::to_string(result) + ")");
                return false;
            }
        }
    }
    Sink sink;
    Archive archive(archivePath, RAR_OM_EXTRACT, &sink);
    if (!archive.handle()) return false;

    bool allWritten = true;
    auto header = std::make_unique<RARHeaderDataEx>();
    for (;;) {
        int result = RARReadHeaderEx(archive.handle(), header.get());
        if (result == ERAR_END_ARCHIVE) return allWritten;
        if (result != ERAR_SUCCESS) {
            Log::line("RarExtractor", "cannot read a header (" + std::to_string(result) + ")");
            return false;
        }

        std::string name = nameOf(*header);
        bool isFolder = (header->Flags & RHDF_DIRECTORY) != 0;
        auto parts = ExtractionTarget::componentsOf(name);

        // Where the entry goes. A name that climbs out of the target is read (the library still
        // judges it) but not written. Links are never made (the library hands out no data for them
        // either): a symbolic link or junction is skipped like such a name; a hard link or file copy,
        // whose data is another entry's, is an entry that could not be written.
        bool written = true;
        bool isLink = header->RedirType >= 1 && header->RedirType <= 3;
        bool isReference = header->RedirType > 3;
        ExtractionTarget::PendingFile file;
        if (!parts) {
            Log::line("RarExtractor", "skipped an entry whose name leads out of the target folder");
        } else if (isFolder) {
            written = target.openFolder(*parts, parts->size()) >= 0;
        } else if (parts->empty()) {
            written = false; // a file cannot take the target folder's own place
        } else {
            bool parentOpen = target.openFolder(*parts, parts->size() - 1) >= 0;
            if (isLink) Log::line("RarExtractor", "skipped a link entry");
            else if (parentOpen && !isReference) file = target.beginFile(*parts);
            written = parentOpen && (isLink || file.valid());
        }

        sink = Sink{&file, false, 0};
        result = RARProcessFile(archive.handle(), RAR_TEST, nullptr, nullptr);
        uint64_t announced = unpackedSize(*header);
        bool complete = !sink.failed && (isFolder || announced == kUnknownSize || sink.written == announced);
        sink = Sink{};
        // The temporary file either replaces the target, whole and checked, or goes.
        if (file.valid()) {
            if (result == ERAR_SUCCESS && complete) {
                written = target.commitFile(file, metadataOf(*header));
            } else {
                target.abandonFile(file);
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
