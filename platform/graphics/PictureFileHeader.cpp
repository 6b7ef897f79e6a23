#include "platform/graphics/PictureFileHeader.h"

#include "platform/graphics/BmpHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace morvelt {

namespace {

// Reads the file through a small window placed where the bytes asked for begin; one read for a
// header's fields, one more where the format points further on.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) == 0) size_ = uint64_t(st.st_size);
    }
    uint64_t size() const { return size_; }

    // The `n` bytes at `offset`, or none when the file ends before them or cannot be read.
    const unsigned char* at(uint64_t offset, size_t n)
    {
        if (offset > size_ || n > size_ - offset) return nullptr;
        if (offset >= windowAt_ && offset + n <= windowAt_ + window_.size())
            return window_.data() + (offset - windowAt_);
        const size_t want = size_t(std::min<uint64_t>(std::max(n, windowSize), size_ - offset));
        window_.resize(want);
        size_t done = 0;
        while (done < want) {
            const ssize_t got = ::pread(fd_, window_.data() + done, want - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += size_t(got);
        }
        window_.resize(done);
        windowAt_ = offset;
        return done >= n ? window_.data() : nullptr;
    }

private:
    static constexpr size_t windowSize = 512;
    int fd_;
    uint64_t size_ = 0;
    std::vector<unsigned char> window_;
    uint64_t windowAt_ = 0;
};

uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t be16(const unsigned char* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// Chunks are walked to the first IDAT, where the PNG decoder announces the size; the IHDR must be
// first and hold values the decoder takes.
std::optional<PictureFileHeader> readPngFile(Reader& in)
{
    const unsigned char* head = in.at(0, 33);
    if (!head || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || be32(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const uint32_t width = be32(head + 16), height = be32(head + 20);
    const unsigned depth = head[24], colour = head[25];
    const bool depthFits = colour == 0 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
        : colour == 3                  ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
        : (colour == 2 || colour == 4 || colour == 6) ? (depth == 8 || depth == 16)
                                                      : false;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !depthFits || head[26] != 0 ||
        head[27] != 0 || head[28] > 1)
        return std::nullopt;
    uint64_t at = 33;
    for (int chunks = 0; chunks < 100000; ++chunks) {
        const unsigned char* chunk = in.at(at, 8);
        if (!chunk) return std::nullopt;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
            return PictureFileHeader{PictureFileHeader::Format::Png, width, height};
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) return std::nullopt;
        at += 12 + uint64_t(be32(chunk));
    }
    return std::nullopt;
}

// Where the next marker lies from `at`: like libjpeg, any other bytes before it are skipped (a damaged
// segment's remains), and so are fill bytes; none past `maxGap` bytes.
std::optional<uint64_t> nextJpegFileMarker(Reader& in, uint64_t at)
{
    constexpr uint64_t maxGap = 1024 * 1024;
    for (const uint64_t end = at + maxGap; at < end; ++at) {
        const unsigned char* p = in.at(at, 2);
        if (!p) return std::nullopt;
        if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) return at;
    }
    return std::nullopt;
}

// Segments are walked by their lengths to the start of scan, where the JPEG decoder has read its
// header; the frame before it gives the size. As libjpeg does, bytes between segments are skipped and
// an application or comment segment whose length is below 2 is taken as empty.
std::optional<PictureFileHeader> readJpegFile(Reader& in)
{
    const unsigned char* head = in.at(0, 3);
    if (!head || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return std::nullopt;
    std::optional<PictureFileHeader> frame;
    uint64_t at = 2;
    for (int segments = 0; segments < 100000; ++segments) {
        const auto found = nextJpegFileMarker(in, at);
        if (!found) return std::nullopt;
        at = *found;
        const unsigned char code = in.at(at, 2)[1];
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (code == 0xD8 || code == 0xD9) return std::nullopt; // a second start, or the end before a scan
        const unsigned char* length = in.at(at + 2, 2);
        if (!length) return std::nullopt;
        const bool skippable = (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
        if (be16(length) < 2 && !skippable) return std::nullopt;
        const uint64_t next = at + 2 + std::max<uint32_t>(be16(length), 2);
        if (code == 0xDA) { // start of scan: its header must be whole
            if (!frame || next > in.size()) return std::nullopt;
            return frame;
        }
        const bool isFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (isFrame) {
            const unsigned char* sof = in.at(at + 4, 6);
            if (!sof) return std::nullopt;
            const uint32_t height = be16(sof + 1), width = be16(sof + 3);
            if (width == 0 || height == 0 || sof[5] == 0) return std::nullopt;
            frame = PictureFileHeader{PictureFileHeader::Format::Jpeg, width, height};
        }
        at = next;
    }
    return std::nullopt;
}

// The BMP headers as the decoders judge them (BmpHeader); plain rows must lie within the file.
std::optional<PictureFileHeader> readBmpFile(Reader& in)
{
    const unsigned char* head = in.at(0, 18);
    if (!head) return std::nullopt;
    const size_t available = size_t(std::min<uint64_t>(in.size(), BmpHeader::fieldBytes));
    const unsigned char* fields = in.at(0, available);
    const auto bmp = fields ? BmpHeader::read(fields, available) : std::nullopt;
    if (!bmp || !bmp->sound() || bmp->pixelsEnd() > in.size()) return std::nullopt;
    return PictureFileHeader{PictureFileHeader::Format::Bmp, bmp->width, bmp->height < 0 ? -bmp->height : bmp->height};
}

} // namespace

std::optional<PictureFileHeader> PictureFileHeader::read(int fd)
{
    Reader in(fd);
    const unsigned char* first = in.at(0, 2);
    if (!first) return std::nullopt;
    if (first[0] == 0x89) return readPngFile(in);
    if (first[0] == 0xFF) return readJpegFile(in);
    if (first[0] == 'B') return readBmpFile(in);
    return std::nullopt;
}

} // namespace morvelt
