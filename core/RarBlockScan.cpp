#include "core/RarBlockScan.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

using Ending = RarBlockScan::Ending;

constexpr uint8_t kSignature4[] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
constexpr uint8_t kSignature5[] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};
constexpr uint64_t kSfxSearchLimit = 0x400000; // how far into a self-extracting file the library looks
constexpr uint64_t kMaxHeaderSize5 = 0x200000;

// Hands out byte ranges of a file through one window that is refilled on demand, so that walking
// many small headers costs few reads.
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st;
        if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = uint64_t(st.st_size);
    }
    ~Reader()
    {
        if (fd_ >= 0) close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }

    // The `count` bytes at `offset`; null when they are not all in the file or cannot be read.
    const uint8_t* at(uint64_t offset, size_t count)
    {
        if (offset > size_ || count > size_ - offset) return nullptr;
        if (offset >= start_ && offset + count <= start_ + window_.size()) return window_.data() + (offset - start_);
        size_t want = size_t(std::min<uint64_t>(std::max<size_t>(count, kWindow), size_ - offset));
        window_.resize(want);
        size_t got = 0;
        while (got < want) {
            ssize_t n = pread(fd_, window_.data() + got, want - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        window_.resize(got);
        start_ = offset;
        return got >= count ? window_.data() : nullptr;
    }

private:
    static constexpr size_t kWindow = 64 * 1024;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t start_ = 0;
    std::vector<uint8_t> window_;
};

uint32_t crcOf(const uint8_t* data, size_t size)
{
    return uint32_t(crc32(0, data, uInt(size)));
}

uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads the RAR 5.0 variable-length integers of one header in order; any read past its end fails
// the whole parse.
class Fields {
public:
    Fields(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    std::optional<uint64_t> vint()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 70 && p_ < end_; shift += 7) {
            uint8_t byte = *p_++;
            value |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
        return std::nullopt;
    }
    bool skip(uint64_t count)
    {
        if (count > uint64_t(end_ - p_)) return false;
        p_ += count;
        return true;
    }
    const uint8_t* position() const { return p_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// The version number a RAR 5.0 file header's extra area carries (record type 4), or 0.
uint64_t versionIn(const uint8_t* extra, size_t size)
{
    Fields fields(extra, size);
    while (auto recordSize = fields.vint()) {
        const uint8_t* record = fields.position();
        if (!fields.skip(*recordSize)) break;
        Fields inside(record, size_t(*recordSize));
        auto type = inside.vint();
        if (type && *type == 4 && inside.vint() /* flags */) return inside.vint().value_or(0);
    }
    return 0;
}

// A RAR 5.0 file header after its common fields: records the entry when it carries a version.
void noteFileHeader(const uint8_t* body, size_t size, uint64_t extraSize, RarBlockScan& scan)
{
    Fields fields(body, size);
    auto fileFlags = fields.vint();
    if (!fileFlags || !fields.vint() /* unpacked size */ || !fields.vint() /* attributes */) return;
    if ((*fileFlags & 0x2) && !fields.skip(4)) return; // modification time
    if ((*fileFlags & 0x4) && !fields.skip(4)) return; // data CRC32
    if (!fields.vint() /* compression */ || !fields.vint() /* host */) return;
    auto nameSize = fields.vint();
    const uint8_t* name = fields.position();
    if (!nameSize || !fields.skip(*nameSize) || extraSize > size) return;
    if (uint64_t version = versionIn(body + size - extraSize, size_t(extraSize)))
        scan.versionedNames.push_back(std::string(reinterpret_cast<const char*>(name), size_t(*nameSize)) + ";" +
                                      std::to_string(version));
}

Ending walk5(Reader& in, uint64_t at, RarBlockScan& scan)
{
    for (;;) {
        if (at == in.size()) return Ending::CutShort; // every RAR 5.0 archive ends with its end block
        // CRC32, then the header size as a variable-length integer of at most three bytes.
        const uint8_t* head = in.at(at, size_t(std::min<uint64_t>(7, in.size() - at)));
        if (!head || in.size() - at < 5) return Ending::CutShort;
        Fields sizeField(head + 4, size_t(std::min<uint64_t>(3, in.size() - at - 4)));
        auto headerSize = sizeField.vint();
        if (!headerSize) return in.size() - at < 7 ? Ending::CutShort : Ending::Damaged;
        if (*headerSize == 0 || *headerSize > kMaxHeaderSize5) return Ending::Damaged;
        size_t sizeLength = size_t(sizeField.position() - (head + 4));
        size_t total = 4 + sizeLength + size_t(*headerSize);
        const uint8_t* header = in.at(at, total);
        if (!header) return Ending::CutShort;
        if (crcOf(header + 4, total - 4) != get32(header)) return Ending::Damaged;

        const uint8_t* body = header + 4 + sizeLength;
        Fields fields(body, size_t(*headerSize));
        auto type = fields.vint();
        auto flags = fields.vint();
        if (!type || !flags) return Ending::Damaged;
        uint64_t extraSize = 0, dataSize = 0;
        if (*flags & 0x1) {
            auto v = fields.vint();
            if (!v) return Ending::Damaged;
            extraSize = *v;
        }
        if (*flags & 0x2) {
            auto v = fields.vint();
            if (!v) return Ending::Damaged;
            dataSize = *v;
        }
        size_t rest = size_t(*headerSize) - size_t(fields.position() - body);
        switch (*type) {
        case 2: // file
            noteFileHeader(fields.position(), rest, extraSize, scan);
            break;
        case 4: // archive encryption: the headers that follow cannot be read without the password
            return Ending::Unchecked;
        case 5: { // end of archive
            auto endFlags = fields.vint();
            if (!endFlags) return Ending::Damaged;
            return (*endFlags & 0x1) ? Ending::MoreVolumes : Ending::Complete;
        }
        default: break;
        }
        uint64_t next = at + total;
        if (dataSize > in.size() - next) return Ending::CutShort;
        at = next + dataSize;
    }
}

Ending walk4(Reader& in, uint64_t at, RarBlockScan& scan)
{
    constexpr uint8_t kMain = 0x73, kFile = 0x74, kService = 0x7a, kEnd = 0x7b;
    bool mainSeen = false, volume = false, lastSplitAfter = false;
    for (;;) {
        // An archive written without the end block ends after its last whole block (but never
        // before its main header).
        if (at == in.size() && !mainSeen) return Ending::CutShort;
        if (at == in.size()) return volume && lastSplitAfter ? Ending::MoreVolumes : Ending::Complete;
        const uint8_t* head = in.at(at, 7);
        if (!head) return Ending::CutShort;
        uint8_t type = head[2];
        uint16_t flags = get16(head + 3);
        uint16_t size = get16(head + 5);
        if (size < 7) return Ending::Damaged;
        const uint8_t* header = in.at(at, size);
        if (!header) return Ending::CutShort;
        uint64_t dataSize = 0;
        if (type == kMain) {
            mainSeen = true;
            volume = flags & 0x0001;
            scan.newNumbering = flags & 0x0010;
            if (flags & 0x0080) return Ending::Unchecked; // encrypted headers
        } else if (type == kFile || type == kService) {
            bool large = flags & 0x0100;
            if (size < (large ? 40 : 32)) return Ending::Damaged;
            if ((crcOf(header + 2, size - 2) & 0xffff) != get16(header)) return Ending::Damaged;
            dataSize = get32(header + 7) | (large ? uint64_t(get32(header + 32)) << 32 : 0);
            if (type == kFile) lastSplitAfter = flags & 0x0002;
        } else if (type == kEnd) {
            return (flags & 0x0001) ? Ending::MoreVolumes : Ending::Complete;
        } else if (flags & 0x8000) { // other blocks with data after the header
            if (size < 11) return Ending::Damaged;
            dataSize = get32(header + 7);
        }
        uint64_t next = at + size;
        if (dataSize > in.size() - next) return Ending::CutShort;
        at = next + dataSize;
    }
}

// Where the archive starts: at 0, or after a self-extracting program.
std::optional<std::pair<uint64_t, int>> findSignature(Reader& in)
{
    uint64_t limit = std::min<uint64_t>(in.size(), kSfxSearchLimit);
    for (uint64_t chunk = 0; chunk < limit; chunk += 0x10000) {
        size_t count = size_t(std::min<uint64_t>(0x10000 + sizeof kSignature5, in.size() - chunk));
        const uint8_t* bytes = in.at(chunk, count);
        if (!bytes) return std::nullopt;
        for (size_t i = 0; i < count && chunk + i < limit; ++i) {
            if (bytes[i] != 'R') continue;
            if (count - i >= sizeof kSignature5 && !memcmp(bytes + i, kSignature5, sizeof kSignature5))
                return std::pair{chunk + i + sizeof kSignature5, 5};
            if (count - i >= sizeof kSignature4 && !memcmp(bytes + i, kSignature4, sizeof kSignature4))
                return std::pair{chunk + i + sizeof kSignature4, 4};
        }
    }
    return std::nullopt;
}

} // namespace

RarBlockScan RarBlockScan::of(const std::string& path)
{
    RarBlockScan scan;
    Reader in(path);
    if (!in.isOpen()) return scan;
    auto start = findSignature(in);
    if (!start) return scan;
    if (start->second == 5) {
        scan.newNumbering = true;
        scan.ending = walk5(in, start->first, scan);
    } else {
        scan.ending = walk4(in, start->first, scan);
    }
    return scan;
}

} // namespace morvelt
