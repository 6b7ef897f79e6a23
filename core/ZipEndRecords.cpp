/*
 * Implements completeZipEndRecords with two positional I/O helpers that retry interrupted calls.
 * It reads the classic end record at the file's tail and finds the directory's size and offset,
 * through an existing Zip64 locator and record or from the classic record alone. When the classic
 * fields hold every value and there is no Zip64 record, it returns without writing. Otherwise it
 * patches the counts and saturated fields into buffered copies and writes them back. When no Zip64
 * record existed, the new Zip64 record and locator take the old end record's place and the classic
 * record moves after them, so the file grows by 56 + 20 = 76 bytes.
 */
#include "core/ZipEndRecords.h"

#include "core/ZipRecords.h"
#include "platform/foundation/LittleEndian.h"
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

// Loops until all `size` bytes are read; an EINTR retries, and a zero return (end of file) counts
// as failure, so a short file reads as NO.
bool readAt(int fd, uint64_t offset, unsigned char* buffer, size_t size)
{
    while (size > 0) {
        ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n, offset += static_cast<uint64_t>(n), size -= static_cast<size_t>(n);
    }
    return true;
}

// Same loop as readAt; when FileManager reports fault injection, every attempt is treated as a
// failed write.
bool writeAt(int fd, uint64_t offset, const unsigned char* buffer, size_t size)
{
    while (size > 0) {
        ssize_t n = FileManager::faultInjected() ? -1 : pwrite(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n, offset += static_cast<uint64_t>(n), size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool completeZipEndRecords(int fd, uint64_t entries)
{
    using le::put;
    struct stat st;
    // A file shorter than 22 bytes cannot end with a classic end record.
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kEndSize) return false;
    const uint64_t endAt = static_cast<uint64_t>(st.st_size) - kEndSize;
    unsigned char end[kEndSize];
    // The comment length at offset 20 must be zero: the record is located by assuming it fills
    // exactly the last 22 bytes.
    if (!readAt(fd, endAt, end, kEndSize) || le::u32(end) != kEndOfDirectory || le::u16(end + 20) != 0) return false;

    // Where the Zip64 end record is when minizip wrote one, and the directory's true size and offset.
    unsigned char locator[kLocatorSize], end64[kZip64EndSize];
    uint64_t end64At = 0, directorySize = 0, directoryOffset = 0;
    // The locator is looked for only directly before the end record, and only when the file has
    // room for both Zip64 records before it.
    bool haveZip64 = endAt >= kLocatorSize + kZip64EndSize && readAt(fd, endAt - kLocatorSize, locator, kLocatorSize) &&
        le::u32(locator) == kZip64Locator;
    if (haveZip64) {
        end64At = le::u64(locator + 8);
        // A locator pointing at bytes without the Zip64 signature fails the call rather than
        // falling back to the classic fields.
        if (!readAt(fd, end64At, end64, kZip64EndSize) || le::u32(end64) != kZip64EndOfDirectory) return false;
        directorySize = le::u64(end64 + 40);
        directoryOffset = le::u64(end64 + 48);
    } else {
        directoryOffset = le::u32(end + 16);
        // Without Zip64 the directory is taken to run up to the end record, e.g. offset 1000 with
        // the end record at 5000 gives a size of 4000.
        if (directoryOffset > endAt) return false;
        directorySize = endAt - directoryOffset;
    }
    const bool classicHolds = entries < 0xFFFF && directorySize < 0xFFFFFFFF && directoryOffset < 0xFFFFFFFF;
    // With a Zip64 record present the records are rewritten even when the values would fit, so
    // that its counts become `entries`.
    if (!haveZip64 && classicHolds) return true;

    uint64_t writeAtOffset = endAt;
    if (!haveZip64) {
        end64At = endAt;
        // Every byte of both new records is set, here or by the writes below, so no uninitialized
        // byte reaches the file.
        put(end64, kZip64EndOfDirectory, 4);
        // 56 - 12 = 44: the signature and this size field are not counted.
        put(end64 + 4, kZip64EndSize - 12, 8); // the size of the rest of the record
        put(end64 + 12, 45, 2); // version made by: 4.5, the first with Zip64
        put(end64 + 14, 45, 2); // version needed to extract
        put(end64 + 16, 0, 4); // this disk
        put(end64 + 20, 0, 4); // the disk where the directory starts
        put(end64 + 40, directorySize, 8);
        put(end64 + 48, directoryOffset, 8);
        put(locator, kZip64Locator, 4);
        put(locator + 4, 0, 4); // the disk of the Zip64 end record
        put(locator + 8, end64At, 8);
        put(locator + 16, 1, 4); // the number of disks
        writeAtOffset = endAt + kZip64EndSize + kLocatorSize;
    }
    put(end64 + 24, entries, 8); // entries on this disk
    put(end64 + 32, entries, 8); // entries in all
    // Saturates as minizip does: 70000 entries store 0xFFFF, 300 entries store 300.
    put(end + 8, std::min<uint64_t>(entries, 0xFFFF), 2);
    put(end + 10, std::min<uint64_t>(entries, 0xFFFF), 2);
    put(end + 12, std::min<uint64_t>(directorySize, 0xFFFFFFFF), 4);
    put(end + 16, std::min<uint64_t>(directoryOffset, 0xFFFFFFFF), 4);
    // The Zip64 record is written first; in the new-record case it overwrites the old classic
    // record, whose patched copy in `end` is written last at writeAtOffset.
    if (!writeAt(fd, end64At, end64, kZip64EndSize)) return false;
    if (!haveZip64 && !writeAt(fd, endAt + kZip64EndSize, locator, kLocatorSize)) return false;
    return writeAt(fd, writeAtOffset, end, kEndSize);
}

} // namespace morvelt
