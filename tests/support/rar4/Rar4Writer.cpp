#include "tests/support/rar4/Rar4Writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr uint8_t kFileHead = 0x74;
constexpr uint8_t kMainHead = 0x73;
constexpr uint8_t kEndHead = 0x7b;

constexpr uint16_t kLongBlock = 0x8000; // ADD_SIZE follows the header size
constexpr uint16_t kEncrypted = 0x0004;
constexpr uint16_t kLarge = 0x0100; // HIGH_PACK_SIZE and HIGH_UNP_SIZE present
constexpr uint16_t kUnicode = 0x0200; // the name field holds an ASCII name, NUL, the encoded name
constexpr uint16_t kDirectory = 0x00e0; // all dictionary bits set
constexpr uint16_t kEndNoNextVolume = 0x4000;

constexpr uint8_t kHostWin32 = 2;
constexpr uint8_t kVersion20 = 20;
constexpr uint8_t kStored = 0x30;
// 2021-06-15 12:00:00 as MS-DOS date and time.
constexpr uint32_t kDosTime = (41u << 25) | (6u << 21) | (15u << 16) | (12u << 11);

void put16(std::string& out, uint16_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8);
}

void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

uint32_t crc32Of(const std::string& bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// CRC-32 of `size` zero bytes in O(log size), by combining the checksums of doubling runs.
uint32_t crc32OfZeros(uint64_t size)
{
    static const unsigned char zero = 0;
    uLong run = crc32(0, &zero, 1); // checksum of a run of `runLength` zeros
    uint64_t runLength = 1;
    uLong total = crc32(0, nullptr, 0);
    while (size) {
        if (size & 1) total = crc32_combine64(total, run, z_off64_t(runLength));
        run = crc32_combine64(run, run, z_off64_t(runLength));
        runLength *= 2;
        size >>= 1;
    }
    return uint32_t(total);
}

// Decodes UTF-8 into UTF-16 units (code points above U+FFFF become surrogate pairs).
std::u16string utf16Of(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xe0) == 0xc0) {
            cp = c & 0x1f;
            extra = 1;
        } else if ((c & 0xf0) == 0xe0) {
            cp = c & 0x0f;
            extra = 2;
        } else {
            cp = c & 0x07;
            extra = 3;
        }
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (utf8[i] & 0x3f);
        if (cp > 0xffff) {
            cp -= 0x10000;
            out += char16_t(0xd800 + (cp >> 10));
            out += char16_t(0xdc00 + (cp & 0x3ff));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// The name field: the plain name, and for a non-ASCII name a NUL and the format's Unicode encoding.
// The encoding used is the simplest the format allows: a high byte (unused), then groups of up to
// four 16-bit units, each group led by a flag byte whose 2-bit fields (from the top) say "one full
// 16-bit unit follows" (binary 10).
std::string nameField(const std::string& name, bool& unicode)
{
    unicode = false;
    for (unsigned char c : name)
        if (c >= 0x80) unicode = true;
    if (!unicode) return name;
    std::u16string units = utf16Of(name);
    std::string field;
    for (char16_t u : units) field += u < 0x80 ? char(u) : '_';
    field += '\0';
    field += '\0'; // high byte
    for (size_t i = 0; i < units.size(); i += 4) {
        size_t n = std::min<size_t>(4, units.size() - i);
        uint8_t flags = 0;
        for (size_t k = 0; k < n; ++k) flags |= uint8_t(2u << (6 - 2 * k));
        field += char(flags);
        for (size_t k = 0; k < n; ++k) put16(field, uint16_t(units[i + k]));
    }
    return field;
}

// Prepends the header checksum: the low 16 bits of the CRC-32 of the rest of the header.
std::string withHeaderCrc(const std::string& header)
{
    std::string block;
    put16(block, uint16_t(crc32Of(header) & 0xffff));
    return block + header;
}

std::string fileHeader(const Rar4Writer::Entry& entry)
{
    std::string name = entry.name;
    for (char& c : name)
        if (c == '/') c = '\\';
    bool unicode = entry.unicodeFlag;
    std::string field = entry.nameField ? *entry.nameField : nameField(name, unicode);

    uint64_t size = entry.isFolder ? 0 : entry.zeroSize ? entry.zeroSize : entry.data.size();
    uint32_t crc = entry.isFolder ? 0 : entry.zeroSize ? crc32OfZeros(entry.zeroSize) : crc32Of(entry.data);
    if (entry.damaged) crc ^= 0x5a5a5a5a;
    bool large = size > 0xffffffffull;

    uint16_t flags = kLongBlock;
    if (entry.isFolder) flags |= kDirectory;
    if (entry.encrypted) flags |= kEncrypted;
    if (large) flags |= kLarge;
    if (unicode) flags |= kUnicode;

    uint16_t headSize = uint16_t(2 + 1 + 2 + 2 + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 2 + 4 + (large ? 8 : 0) + field.size());
    std::string h;
    h += char(kFileHead);
    put16(h, flags);
    put16(h, headSize);
    put32(h, uint32_t(size)); // PACK_SIZE (stored: equal to the unpacked size)
    put32(h, uint32_t(size)); // UNP_SIZE
    h += char(kHostWin32);
    put32(h, crc);
    put32(h, kDosTime);
    h += char(kVersion20);
    h += char(kStored);
    put16(h, uint16_t(field.size()));
    put32(h, entry.isFolder ? 0x10 : 0x20); // FAT attributes: directory / archive
    if (large) {
        put32(h, uint32_t(size >> 32)); // HIGH_PACK_SIZE
        put32(h, uint32_t(size >> 32)); // HIGH_UNP_SIZE
    }
    h += field;
    return withHeaderCrc(h);
}

Result<void> writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{std::string("write: ") + strerror(errno), errno};
        }
        done += size_t(n);
    }
    return {};
}

} // namespace

Result<void> Rar4Writer::write(const std::string& path, const std::vector<Entry>& entries)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Error{"cannot create " + path + ": " + strerror(errno), errno};

    std::string head("Rar!\x1a\x07\x00", 7);
    std::string main;
    main += char(kMainHead);
    put16(main, 0);
    put16(main, 13);
    put16(main, 0); // RESERVED1
    put32(main, 0); // RESERVED2
    head += withHeaderCrc(main);
    Result<void> result = writeAll(fd, head);

    for (const Entry& entry : entries) {
        if (!result) break;
        result = writeAll(fd, fileHeader(entry));
        if (!result || entry.isFolder) continue;
        if (entry.zeroSize) {
            if (::lseek(fd, off_t(entry.zeroSize), SEEK_CUR) < 0)
                result = Error{std::string("lseek: ") + strerror(errno), errno};
        } else {
            result = writeAll(fd, entry.data);
        }
    }

    if (result) {
        std::string end;
        end += char(kEndHead);
        put16(end, kEndNoNextVolume);
        put16(end, 7);
        result = writeAll(fd, withHeaderCrc(end));
    }
    if (::close(fd) != 0 && result) result = Error{std::string("close: ") + strerror(errno), errno};
    return result;
}

} // namespace morvelt
