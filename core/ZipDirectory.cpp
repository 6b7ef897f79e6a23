/*
 * Finds a zip archive's central directory from its end record, or from the Zip64 end record when a
 * locator precedes it, then walks the central records and decodes each into an Entry. read serves
 * small reads from the cached window data_, while records come from a separate window directory_
 * that never reaches past the directory's end. open must succeed first; goToFirstEntry starts a
 * walk and goToNextEntry advances it. walkedWhole then tells whether the walk ended exactly at the
 * directory's end with the recorded count. prefix_, the bytes before the archive proper, is added
 * to every recorded offset.
 */
#include "core/ZipDirectory.h"

#include "platform/foundation/LittleEndian.h"
#include "core/Utf8.h"
#include "core/ZipRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace morvelt {

namespace {

// Each window's usual size; one grows to hold a single larger record.
constexpr size_t kWindowSize = 64 * 1024;

using le::u16;
using le::u32;
using le::u64;

} // namespace

std::unique_ptr<ZipDirectory> ZipDirectory::open(const std::string& path)
{
    std::unique_ptr<ZipDirectory> zip(new ZipDirectory);
    zip->fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)); // a pipe must not block
    struct stat st;
    if (!zip->fd_.valid() || fstat(zip->fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    zip->fileSize_ = static_cast<uint64_t>(st.st_size);
    // A file shorter than an end record with an empty comment cannot hold an archive.
    if (zip->fileSize_ < kEndSize) return nullptr;

    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    uint64_t tail = std::min<uint64_t>(zip->fileSize_, kEndSize + 0xFFFF);
    std::vector<unsigned char> buffer(tail);
    if (!zip->readExact(zip->fileSize_ - tail, buffer.data(), tail)) return nullptr;
    std::optional<uint64_t> endAt;
    // Scans backwards from the last place an end record can start, so the candidate nearest the
    // end wins, and it counts only if its comment fits in the bytes after it. For a 100-byte file,
    // tail is 100 and i starts at 78.
    for (size_t i = tail - kEndSize + 1; i-- > 0;) {
        if (u32(&buffer[i]) == kEndOfDirectory && i + kEndSize + u16(&buffer[i + 20]) <= tail) {
            endAt = zip->fileSize_ - tail + i;
            break;
        }
    }
    if (!endAt) return nullptr;
    // Turns the file offset back into an index into buffer.
    const unsigned char* end = &buffer[*endAt - (zip->fileSize_ - tail)];
    uint64_t size = u32(end + 12), offset = u32(end + 16);
    zip->entryCount_ = u16(end + 10);
    zip->countIsClassic_ = true;
    uint64_t directoryEndAt = *endAt; // where the records that follow the central directory begin

    // A Zip64 locator right before the end record points at the Zip64 end record.
    unsigned char locator[20];
    // The locator occupies the 20 bytes just before the end record; if no Zip64 end record is
    // found, the classic values stay in force.
    if (*endAt >= 20 && zip->readExact(*endAt - 20, locator, 20) && u32(locator) == kZip64Locator) {
        uint64_t at = u64(locator + 8);
        unsigned char end64[56];
        // The recorded offset is relative to the archive proper; try it as is, then below the locator.
        std::optional<uint64_t> found;
        if (zip->readExact(at, end64, 56) && u32(end64) == kZip64EndOfDirectory) {
            found = at;
        } else if (*endAt >= 20 + 56 && zip->readExact(*endAt - 20 - 56, end64, 56) &&
                   u32(end64) == kZip64EndOfDirectory) {
            found = *endAt - 20 - 56;
        }
        if (found) {
            zip->entryCount_ = u64(end64 + 32);
            zip->countIsClassic_ = false;
            size = u64(end64 + 40);
            offset = u64(end64 + 48);
            // The central directory ends where the Zip64 end record starts, not at the classic end
            // record.
            directoryEndAt = *found;
        }
    }
    // Written as subtractions so no sum wraps: the directory must fit before its end, and its
    // recorded offset before its start.
    if (size > directoryEndAt || offset > directoryEndAt - size) return nullptr;
    // The gap between where the directory lies and where it says it lies: 100 bytes recorded at
    // offset 400 and ending at 1,000 give a prefix of 500.
    zip->prefix_ = directoryEndAt - size - offset;
    zip->directoryStart_ = directoryEndAt - size;
    zip->directoryEnd_ = directoryEndAt;
    return zip;
}

ZipDirectory::~ZipDirectory() = default;

bool ZipDirectory::readExact(uint64_t offset, void* buffer, size_t size)
{
    return read(offset, buffer, size) == static_cast<int64_t>(size);
}

int64_t ZipDirectory::read(uint64_t offset, void* buffer, size_t size)
{
    // Reads at or past the end, and those of a window's size or more, skip the cache.
    if (offset >= fileSize_ || size >= kWindowSize) return readDirect(offset, buffer, size);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, fileSize_ - offset));
    const unsigned char* bytes = bytesAt(data_, offset, want, fileSize_);
    // A file that shrank since it was opened reads what is left.
    if (!bytes) return readDirect(offset, buffer, size);
    std::memcpy(buffer, bytes, want);
    return static_cast<int64_t>(want);
}

int64_t ZipDirectory::readDirect(uint64_t offset, void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // Loops until size bytes arrive, the file ends (a short count) or an error other than
        // EINTR occurs (-1).
        ssize_t n = pread(fd_.get(), static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

const unsigned char* ZipDirectory::bytesAt(Window& window, uint64_t offset, size_t size, uint64_t limit)
{
    // Rejects a range that leaves limit, in a form that cannot overflow.
    if (offset > limit || size > limit - offset) return nullptr;
    // A hit lies wholly inside the bytes the window already holds.
    if (offset >= window.start && offset - window.start <= window.length &&
        size <= window.length - (offset - window.start))
        return window.bytes.data() + (offset - window.start);
    // Refills from offset with at least a window, but never past limit: 100 bytes asked with 1,000
    // left reads all 1,000.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(std::max(size, kWindowSize), limit - offset));
    if (window.bytes.size() < length) window.bytes.resize(length);
    // Marks the window empty before the read overwrites its bytes, so a failure leaves no stale
    // range claimed at the old start.
    window.length = 0;
    int64_t n = readDirect(offset, window.bytes.data(), length);
    // A short read still succeeds when it covers size; the window then records only what arrived.
    if (n < static_cast<int64_t>(size)) return nullptr;
    window.start = offset;
    window.length = static_cast<size_t>(n);
    return window.bytes.data();
}

bool ZipDirectory::recordAt(uint64_t position)
{
    // A missing signature or a record running past the directory's end clears haveCurrent_, ending
    // the walk.
    const unsigned char* header = bytesAt(directory_, position, kCentralSize, directoryEnd_);
    haveCurrent_ = header && u32(header) == kCentralHeader;
    if (haveCurrent_) position_ = position;
    return haveCurrent_;
}

bool ZipDirectory::goToFirstEntry()
{
    visited_ = 0;
    // Records where the walk stopped, should the first record fail.
    stoppedAt_ = directoryStart_;
    if (!recordAt(directoryStart_)) return false;
    visited_ = 1;
    return true;
}

bool ZipDirectory::goToNextEntry()
{
    if (!haveCurrent_) return false;
    const unsigned char* header = bytesAt(directory_, position_, kCentralSize, directoryEnd_);
    if (!header) {
        stoppedAt_ = position_;
        return haveCurrent_ = false;
    }
    // The next record follows the fixed part plus the name, extra field and comment lengths.
    uint64_t next = position_ + kCentralSize + u16(header + 28) + u16(header + 30) + u16(header + 32);
    if (!recordAt(next)) {
        // Stopping exactly at directoryEnd_, where bytesAt refuses any read, is what walkedWhole
        // treats as a complete walk.
        stoppedAt_ = next;
        return false;
    }
    visited_++;
    return true;
}

bool ZipDirectory::walkedWhole() const
{
    if (haveCurrent_ || stoppedAt_ != directoryEnd_) return false;
    // A Zip64 count must match exactly.
    if (!countIsClassic_) return visited_ == entryCount_;
    // Writers without Zip64 records wrap the 16-bit count past 65,535 entries, or saturate it at
    // 0xFFFF; with the walk ending exactly at the end record, either is a sound count.
    return (visited_ & 0xFFFF) == entryCount_ || (entryCount_ == 0xFFFF && visited_ >= 0xFFFF);
}

std::optional<ZipDirectory::Entry> ZipDirectory::currentEntry()
{
    if (!haveCurrent_) return std::nullopt;
    // The fixed part comes first, to learn the variable lengths.
    const unsigned char* header = bytesAt(directory_, position_, kCentralSize, directoryEnd_);
    if (!header) return std::nullopt;
    size_t nameLength = u16(header + 28), extraLength = u16(header + 30);
    // The whole record, name and extra field included, in one piece of the window.
    header = bytesAt(directory_, position_, kCentralSize + nameLength + extraLength, directoryEnd_);
    if (!header) return std::nullopt;
    const unsigned char* variable = header + kCentralSize;

    Entry entry;
    entry.versionMadeBy = u16(header + 4);
    entry.flag = u16(header + 8);
    entry.method = u16(header + 10);
    entry.dosDate = u32(header + 12);
    entry.crc = u32(header + 16);
    entry.compressedSize = u32(header + 20);
    entry.uncompressedSize = u32(header + 24);
    entry.localHeaderOffset = u32(header + 42);
    entry.externalAttributes = u32(header + 38);
    entry.rawName.assign(reinterpret_cast<const char*>(variable), nameLength);

    // Values saturated at 0xFFFFFFFF are in the Zip64 extra field, in this order.
    const unsigned char* extra = variable + nameLength;
    for (size_t at = 0; at + 4 <= extraLength;) {
        uint16_t id = u16(extra + at), length = u16(extra + at + 2);
        // A truncated subfield ends the scan, and the values read so far are kept.
        if (at + 4 + length > extraLength) break;
        // Info-ZIP Unicode path (version 1): the name is used only when its CRC-32 matches the raw
        // name and it is valid UTF-8, so a stale field is ignored.
        if (id == 0x7075 && length >= 5 && extra[at + 4] == 1) {
            const unsigned char* field = extra + at + 4;
            auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(entry.rawName.data()),
                             static_cast<uInt>(entry.rawName.size()));
            std::string name(reinterpret_cast<const char*>(field + 5), length - 5);
            if (le::u32(field + 1) == crc && isValidUtf8(name)) entry.unicodeName = std::move(name);
        } else if (id == 0x0001) {
            const unsigned char* field = extra + at + 4;
            size_t used = 0;
            // Only the saturated fields appear, in this order; a Zip64 field too short for them
            // makes the entry undescribable.
            for (uint64_t* value : {&entry.uncompressedSize, &entry.compressedSize, &entry.localHeaderOffset}) {
                if (*value != 0xFFFFFFFFu) continue;
                if (used + 8 > length) return std::nullopt;
                *value = u64(field + used);
                used += 8;
            }
        }
        at += 4 + length;
    }
    return entry;
}

bool ZipDirectory::localHeaderBeforeDirectory(const Entry& entry) const
{
    // The local header must fit wholly before the directory, measured in archive-proper offsets.
    return entry.localHeaderOffset <= directoryStart_ - prefix_ &&
        kLocalSize <= directoryStart_ - prefix_ - entry.localHeaderOffset;
}

std::optional<uint64_t> ZipDirectory::dataOffset(const Entry& entry)
{
    uint64_t at = prefix_ + entry.localHeaderOffset;
    unsigned char header[kLocalSize];
    if (at > fileSize_ || !readExact(at, header, kLocalSize) || u32(header) != kLocalHeader) return std::nullopt;
    // Data start after the local header's own name and extra lengths, which may differ from the
    // central record's.
    uint64_t data = at + kLocalSize + u16(header + 26) + u16(header + 28);
    // The compressed data must end within the file.
    if (data > fileSize_ || entry.compressedSize > fileSize_ - data) return std::nullopt;
    return data;
}

} // namespace morvelt
