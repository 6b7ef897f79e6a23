#include "core/RarExtractor.h"

#include "core/DosTime.h"
#include "core/ExtractionTarget.h"
#include "core/RarBlockScan.h"
#include "core/RarVolumeNames.h"
#include "core/Utf8.h"
#include "core/ZipEntryName.h"
#include "platform/foundation/Log.h"

// The library's interface header picks its Unix definitions (CALLBACK, LPARAM, HANDLE) from _UNIX.
#ifndef _UNIX
#define _UNIX
#endif
#include <unrar/dll.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvelt {

namespace {

constexpr uint64_t kUnknownSize = 0x7fffffff7fffffffull; // the library's "size not stored"
constexpr uint32_t kMappedMark = 0xfffe; // starts the library's mapping of bytes it could not convert
constexpr unsigned kRedirHardLink = 4, kRedirFileCopy = 5;

// A name as the library gives it in wide characters (UTF-32 here), as UTF-8.
//
// Names from the 1.5-4.x format may carry UTF-16 surrogate pairs; those are joined, and anything that
// is no character becomes U+FFFD. A name the library read as bytes (a 1.5-4.x name without its
// Unicode form, or with a Unicode flag over plain bytes) is converted in this process's C locale,
// where every byte past ASCII fails: the library then puts a U+FFFE mark before the first such byte
// and passes each as U+E080..U+E0FF. Those bytes are restored and read as UTF-8, or else as code page
// 437 (the DOS code page such names were written in).
std::string utf8OfWide(const wchar_t* wide, size_t capacity)
{
    size_t length = wcsnlen(wide, capacity);
    if (std::find(wide, wide + length, wchar_t(kMappedMark)) != wide + length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) {
            uint32_t cp = uint32_t(wide[i]);
            if (cp == kMappedMark) continue;
            if (cp >= 0xe080 && cp <= 0xe0ff) bytes += char(cp - 0xe000);
            else appendUtf8(bytes, (cp >= 0xd800 && cp < 0xe000) || cp > 0x10ffff ? 0xfffd : cp);
        }
        return ZipEntryName::decode(bytes);
    }
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = uint32_t(wide[i]);
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < length) {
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

// Moves on to the next volume when the library says it is there (a notice that waits on nothing);
// refuses every request to wait (a password, a volume that is missing). Hands data to the Sink, if any.
int CALLBACK libraryCallback(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    switch (message) {
    case UCM_PROCESSDATA:
        if (auto* sink = reinterpret_cast<Sink*>(userData))
            sink->take(reinterpret_cast<const unsigned char*>(p1), size_t(p2));
        return 1;
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW: return p2 == RAR_VOL_NOTIFY ? 1 : -1;
    default: return -1;
    }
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
        flags_ = data.Flags;
    }
    ~Archive()
    {
        if (handle_) RARCloseArchive(handle_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    HANDLE handle() const { return handle_; }
    // A volume of a set that is not its first one.
    bool isLaterVolume() const { return (flags_ & ROADF_VOLUME) && !(flags_ & ROADF_FIRSTVOLUME); }
    bool newNumbering() const { return flags_ & ROADF_NEWNUMBERING; }

private:
    HANDLE handle_ = nullptr;
    unsigned flags_ = 0;
};

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Walks every volume of the set from `first`: each must be whole, the next one must be there while a
// volume says another follows, and the last must end as its format says. Collects the names of
// older file versions across the set. Formats the walk cannot read are left to the library.
std::optional<std::set<std::string>> checkSet(const std::string& first, bool newNumbering)
{
    std::set<std::string> versioned;
    std::string volume = first;
    for (;;) {
        RarBlockScan scan = RarBlockScan::of(volume);
        versioned.insert(scan.versionedNames.begin(), scan.versionedNames.end());
        switch (scan.ending) {
        case RarBlockScan::Ending::Complete: return versioned;
        case RarBlockScan::Ending::Unchecked:
            Log::line("RarExtractor", "the archive's headers were not checked before extraction");
            return versioned;
        case RarBlockScan::Ending::MoreVolumes: {
            std::string next = RarVolumeNames::next(volume, newNumbering || scan.newNumbering);
            if (next == volume || !exists(next)) {
                Log::line("RarExtractor", "a volume of the set is missing");
                return std::nullopt;
            }
            volume = next;
            continue;
        }
        case RarBlockScan::Ending::CutShort: Log::line("RarExtractor", "the archive is cut short"); return std::nullopt;
        case RarBlockScan::Ending::Damaged:
            Log::line("RarExtractor", "the archive has a damaged header");
            return std::nullopt;
        }
    }
}

// Writes a copy of the file at `source`, which this run extracted, to the place of `components`,
// with `metadata`.
bool copyExtractedFile(ExtractionTarget& target, const std::vector<std::string>& source,
                       const std::vector<std::string>& components, const ExtractionTarget::FileMetadata& metadata)
{
    FileDescriptor in = target.openFile(source);
    if (!in.valid()) return false;
    ExtractionTarget::PendingFile file = target.beginFile(components);
    bool ok = file.valid();
    std::vector<char> buffer(ok ? 1 << 16 : 0);
    while (ok) {
        ssize_t n = read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = file.write(buffer.data(), size_t(n));
    }
    if (!file.valid()) return false;
    if (!ok) {
        target.abandonFile(file);
        return false;
    }
    return target.commitFile(file, metadata);
}

} // namespace

bool RarExtractor::extract(const std::string& archivePath, const std::string& targetFolder,
                           const std::atomic<bool>* stop, TargetFolder folder)
{
    if (targetFolder.empty()) return false;
    Sink sink;
    auto archive = std::make_unique<Archive>(archivePath, RAR_OM_EXTRACT, &sink);
    if (!archive->handle()) return false;
    std::string first = archivePath;
    if (archive->isLaterVolume()) {
        first = RarVolumeNames::first(archivePath, archive->newNumbering());
        if (!exists(first)) {
            Log::line("RarExtractor", "the first volume of the set is missing");
            return false;
        }
        archive = std::make_unique<Archive>(first, RAR_OM_EXTRACT, &sink);
        if (!archive->handle()) return false;
    }
    // Nothing is ever removed after a failure, so what the run makes is not recorded.
    ExtractionTarget target(targetFolder, ExtractionTarget::RecordMade::No, folder);
    if (!target.prepare()) {
        Log::line("RarExtractor", "cannot open the target folder: " + std::string(strerror(errno)));
        return false;
    }
    // Every header is checked before any entry is written: an archive that is damaged, cut short or
    // missing a volume answers NO with nothing extracted. The walk only seeks over the data.
    auto versioned = checkSet(first, archive->newNumbering());
    if (!versioned) return false;

    bool allWritten = true;
    std::unordered_set<std::string> extracted; // the files this run wrote, "/" between components
    auto header = std::make_unique<RARHeaderDataEx>();
    std::vector<wchar_t> redirName(4096);
    for (;;) {
        if (stop && stop->load()) return false;
        header->RedirName = redirName.data();
        header->RedirNameSize = unsigned(redirName.size());
        redirName[0] = 0;
        int result = RARReadHeaderEx(archive->handle(), header.get());
        if (result == ERAR_END_ARCHIVE) return allWritten;
        if (result != ERAR_SUCCESS) {
            Log::line("RarExtractor", "cannot read a header (" + std::to_string(result) + ")");
            return false;
        }

        std::string name = utf8OfWide(header->FileNameW, std::size(header->FileNameW));
        bool isFolder = (header->Flags & RHDF_DIRECTORY) != 0;
        auto parts = ExtractionTarget::componentsOf(name);
        bool isLink = header->RedirType >= 1 && header->RedirType <= 3;
        bool isReference = header->RedirType == kRedirHardLink || header->RedirType == kRedirFileCopy;

        // Where the entry goes. A name that climbs out of the target is read (the library still
        // judges it) but not written. Symbolic links and junctions are never made (the library hands
        // out no data for them either). Older versions of a file are skipped.
        bool written = true;
        bool skipData = isReference;
        ExtractionTarget::PendingFile file;
        if (versioned->count(name)) {
            Log::line("RarExtractor", "skipped an older version of a file");
            skipData = true;
        } else if (!parts) {
            Log::line("RarExtractor", "skipped an entry whose name leads out of the target folder");
        } else if (isFolder) {
            written = target.openFolder(*parts, parts->size()) >= 0;
        } else if (parts->empty()) {
            written = false; // a file cannot take the target folder's own place
        } else if (isReference) {
            // A hard link or file copy holds no data: it becomes a copy of the file it names, when
            // this run extracted that file inside the target; anything else is skipped like a link.
            auto source = ExtractionTarget::componentsOf(utf8OfWide(redirName.data(), redirName.size()));
            if (source && extracted.count(ExtractionTarget::joinComponents(*source, source->size()))) {
                written = copyExtractedFile(target, *source, *parts, metadataOf(*header));
                if (written) extracted.insert(ExtractionTarget::joinComponents(*parts, parts->size()));
            } else {
                Log::line("RarExtractor", "skipped a link entry whose file was not extracted by this run");
            }
        } else {
            bool parentOpen = target.openFolder(*parts, parts->size() - 1) >= 0;
            if (isLink) Log::line("RarExtractor", "skipped a link entry");
            else if (parentOpen) file = target.beginFile(*parts);
            written = parentOpen && (isLink || file.valid());
        }

        sink = Sink{&file, false, 0};
        result = RARProcessFile(archive->handle(), skipData ? RAR_SKIP : RAR_TEST, nullptr, nullptr);
        uint64_t announced = unpackedSize(*header);
        bool complete = !sink.failed && (isFolder || announced == kUnknownSize || sink.written == announced);
        sink = Sink{};
        // The temporary file either replaces the target, whole and checked, or goes.
        if (file.valid()) {
            if (result == ERAR_SUCCESS && complete) {
                written = target.commitFile(file, metadataOf(*header));
                if (written) extracted.insert(ExtractionTarget::joinComponents(*parts, parts->size()));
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
