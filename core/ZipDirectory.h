#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// Reads a zip archive's central directory and its entries' raw data, Zip64 records included.
//
// Ours rather than minizip's reader: Debian's minizip 1.1 is built without decryption, and on 64-bit
// Linux it never takes sizes or offsets from an entry's Zip64 extra field (it compares them with
// (unsigned long)-1), so entries from other tools that carry Zip64 records would not read.
// The directory and small reads of the data go through windows held in memory, so that walking the
// records and reading many small entries that lie side by side cost a system call per window, not
// per record or entry. One thread; not copyable.
class ZipDirectory {
public:
    struct Entry {
        std::string rawName;
        // The name from the Info-ZIP Unicode Path extra field (0x7075), when the field is there, its
        // version is 1, its CRC-32 matches the raw name and it is valid UTF-8.
        std::optional<std::string> unicodeName;
        uint16_t versionMadeBy = 0; // the host system in the high byte
        uint16_t flag = 0;
        uint16_t method = 0;
        uint32_t dosDate = 0; // DOS date in the high half, time in the low half
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint64_t localHeaderOffset = 0;
        uint32_t externalAttributes = 0;
    };

    // None when the file cannot be read or has no valid end-of-central-directory record.
    static std::unique_ptr<ZipDirectory> open(const std::string& path);
    ~ZipDirectory();
    ZipDirectory(const ZipDirectory&) = delete;
    ZipDirectory& operator=(const ZipDirectory&) = delete;

    // Moves to the first or next central directory record; NO when there is none (or it is damaged).
    bool goToFirstEntry();
    bool goToNextEntry();
    // After goToNextEntry answered NO: whether the walk stopped exactly at the end of the directory
    // and visited as many records as the Zip64 end record counts or, without one, as many modulo
    // 65,536 as the classic end record counts (a saturated 0xFFFF counts 65,535 or more). A damaged
    // record stops the walk early, and the later entries would be silently missing.
    bool walkedWhole() const;
    // The number of entries the end record gives (without a Zip64 record, the count modulo 65,536 or
    // a saturated 0xFFFF).
    uint64_t entryCount() const { return entryCount_; }
    // The current record; none when it cannot be read.
    std::optional<Entry> currentEntry();
    // Whether the entry's local header lies before the central directory, as in every archive.
    bool localHeaderBeforeDirectory(const Entry& entry) const;
    // Where the entry's data begin (after its local header); none when that header is not valid.
    std::optional<uint64_t> dataOffset(const Entry& entry);
    // Reads up to `size` bytes at `offset`; the count read, or -1 on a read error.
    int64_t read(uint64_t offset, void* buffer, size_t size);

private:
    // A stretch of the file held in memory.
    struct Window {
        std::vector<unsigned char> bytes;
        uint64_t start = 0;
        size_t length = 0;
    };

    ZipDirectory() = default;
    bool readExact(uint64_t offset, void* buffer, size_t size);
    int64_t readDirect(uint64_t offset, void* buffer, size_t size);
    // The `size` bytes at `offset` (all before `limit`), read into `window` unless it holds them
    // already; valid until the window's next refill. None when they cannot be read.
    const unsigned char* bytesAt(Window& window, uint64_t offset, size_t size, uint64_t limit);
    bool recordAt(uint64_t position);

    FileDescriptor fd_;
    Window directory_, data_;
    uint64_t fileSize_ = 0;
    uint64_t prefix_ = 0; // bytes before the archive proper (self-extracting archives)
    uint64_t directoryStart_ = 0, directoryEnd_ = 0;
    uint64_t position_ = 0;
    bool haveCurrent_ = false;
    uint64_t entryCount_ = 0;
    bool countIsClassic_ = false; // from the classic end record's 16-bit field
    uint64_t visited_ = 0; // records reached by the walk
    uint64_t stoppedAt_ = 0; // where the walk found no further record
};

} // namespace morvelt
