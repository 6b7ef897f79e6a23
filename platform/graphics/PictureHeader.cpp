#include "platform/graphics/PictureHeader.h"

#include "platform/graphics/BmpHeader.h"
#include "platform/graphics/BmpScaledDecoder.h"
#include "platform/graphics/TiffScaledDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvelt {

namespace {

using Dimensions = PictureHeader::Dimensions;

int64_t bigEndian(const std::string& bytes, size_t at, int count)
{
    int64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return value;
}

int64_t littleEndian(const std::string& bytes, size_t at, int count)
{
    int64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return value;
}

bool startsWith(const std::string& head, const char* magic, size_t n)
{
    return head.size() >= n && head.compare(0, n, magic, n) == 0;
}

std::optional<PictureHeader> readPng(const std::string& head)
{
    if (head.size() < 29 || !startsWith(head, "\x89PNG\r\n\x1a\n", 8) || head.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    PictureHeader header;
    header.format = PictureHeader::Format::Png;
    header.width = bigEndian(head, 16, 4);
    header.height = bigEndian(head, 20, 4);
    header.progressive = head[28] != 0; // Adam7
    return header;
}

// Bytes of the file from `at`: from the head when it holds them, else through `readAt` (without it,
// what the head holds of them).
std::string bytesAt(const std::string& head, const PictureHeader::ReadAt& readAt, uint64_t at, size_t length)
{
    if (at + length <= head.size()) return head.substr(size_t(at), length);
    if (readAt) return readAt(at, length);
    return at < head.size() ? head.substr(size_t(at)) : std::string();
}

// Where the next JPEG marker lies from `at`: like libjpeg, any other bytes before it are skipped (a
// damaged segment's remains), and so are fill bytes; none past `maxGap` bytes.
std::optional<uint64_t> nextJpegMarker(const std::string& head, const PictureHeader::ReadAt& readAt, uint64_t at)
{
    constexpr uint64_t maxGap = 1024 * 1024;
    for (const uint64_t end = at + maxGap; at < end;) {
        const std::string bytes = bytesAt(head, readAt, at, 4096);
        if (bytes.size() < 2) return std::nullopt;
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            const auto first = static_cast<unsigned char>(bytes[i]), code = static_cast<unsigned char>(bytes[i + 1]);
            if (first == 0xFF && code != 0x00 && code != 0xFF) return at + i;
        }
        at += bytes.size() - 1;
    }
    return std::nullopt;
}

// Walks the segments up to the first start-of-frame marker, which holds the size, the coding (baseline
// or progressive) and each component's sampling.
std::optional<PictureHeader> readJpeg(const std::string& head, const PictureHeader::ReadAt& readAt)
{
    if (!startsWith(head, "\xff\xd8\xff", 3)) return std::nullopt;
    uint64_t at = 2;
    for (int segments = 0; segments < 10000; ++segments) {
        const auto found = nextJpegMarker(head, readAt, at);
        if (!found) return std::nullopt;
        at = *found;
        const std::string marker = bytesAt(head, readAt, at, 4);
        const auto code = static_cast<unsigned char>(marker[1]);
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (marker.size() < 4) return std::nullopt;
        const auto length = uint64_t(bigEndian(marker, 2, 2));
        // libjpeg takes an application or comment segment's length below 2 as an empty segment.
        const bool skippable = (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
        if (length < 2 && !skippable) return std::nullopt;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame) {
            at += 2 + std::max<uint64_t>(length, 2);
            continue;
        }
        const std::string sof = bytesAt(head, readAt, at + 4, size_t(length));
        if (sof.size() < 6) return std::nullopt;
        PictureHeader header;
        header.format = PictureHeader::Format::Jpeg;
        header.height = bigEndian(sof, 1, 2);
        header.width = bigEndian(sof, 3, 2);
        header.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
        const size_t components = static_cast<unsigned char>(sof[5]);
        if (components == 0 || sof.size() < 6 + 3 * components) return std::nullopt;
        int maxH = 1, maxV = 1;
        for (size_t i = 0; i < components; ++i) {
            const auto sampling = static_cast<unsigned char>(sof[6 + 3 * i + 1]);
            maxH = std::max(maxH, sampling >> 4);
            maxV = std::max(maxV, sampling & 15);
        }
        // libjpeg's whole-image coefficient arrays: per component, its blocks rounded up to whole
        // sampling units, 64 coefficients of 2 bytes each.
        for (size_t i = 0; i < components; ++i) {
            const auto sampling = static_cast<unsigned char>(sof[6 + 3 * i + 1]);
            const int64_t h = std::max(1, sampling >> 4), v = std::max(1, sampling & 15);
            const int64_t blocksWide = (header.width * h + maxH * 8 - 1) / (maxH * 8);
            const int64_t blocksHigh = (header.height * v + maxV * 8 - 1) / (maxV * 8);
            header.coefficientBytes += (blocksWide + h - 1) / h * h * ((blocksHigh + v - 1) / v * v) * 128;
        }
        return header;
    }
    return std::nullopt;
}

// The size lies in the first directory's ImageWidth (256) and ImageLength (257) entries, wherever the
// directory is (writers often put it after the pixels).
std::optional<PictureHeader> readTiff(const std::string& head, const PictureHeader::ReadAt& readAt)
{
    const bool little = startsWith(head, "II\x2a\x00", 4);
    if (!little && !startsWith(head, "MM\x00\x2a", 4)) return std::nullopt;
    if (head.size() < 8) return std::nullopt;
    auto number = [little](const std::string& bytes, size_t at, int count) {
        return little ? littleEndian(bytes, at, count) : bigEndian(bytes, at, count);
    };
    const auto directory = uint64_t(number(head, 4, 4));
    const std::string countBytes = bytesAt(head, readAt, directory, 2);
    if (countBytes.size() < 2) return std::nullopt;
    const auto count = size_t(number(countBytes, 0, 2));
    const std::string entries = bytesAt(head, readAt, directory + 2, count * 12);
    if (entries.size() < count * 12) return std::nullopt;
    PictureHeader header;
    header.format = PictureHeader::Format::Tiff;
    int64_t samples = 1, bits = 8;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = i * 12;
        const int64_t tag = number(entries, entry, 2), type = number(entries, entry + 2, 2);
        const int64_t value =
            type == 3 ? number(entries, entry + 8, 2) : number(entries, entry + 8, 4); // SHORT or LONG
        const int64_t valueCount = number(entries, entry + 4, 4);
        if (tag == 256) header.width = value;
        if (tag == 257) header.height = value;
        if (tag == 259) header.compressed = value != 1;
        if (tag == 277) samples = value;
        if (tag == 258 && valueCount == 1) bits = value; // more than one: 8 bits each is assumed
        if (tag == 278) header.stripRows = value;
        if (tag == 322) header.tileWidth = value;
        if (tag == 323) header.tileLength = value;
    }
    // Both come from the file: bounded (to what a SHORT holds) before they are multiplied.
    header.sampleBytes =
        std::max<int64_t>(1, std::clamp<int64_t>(samples, 0, 65535) * std::clamp<int64_t>(bits, 0, 65535) / 8);
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}

std::optional<PictureHeader> readBmp(const std::string& head)
{
    const auto bmp = BmpHeader::read(reinterpret_cast<const unsigned char*>(head.data()), head.size());
    if (!bmp) return std::nullopt;
    PictureHeader header;
    header.format = PictureHeader::Format::Bmp;
    header.width = bmp->width;
    header.height = std::abs(bmp->height); // negative: top-down
    header.compressed = !BmpScaledDecoder::decodes(*bmp);
    header.pixelsEnd = bmp->pixelsEnd();
    return header;
}

// The largest picture of the directory (a side of 0 means 256).
std::optional<PictureHeader> readIco(const std::string& head)
{
    if (!startsWith(head, "\x00\x00\x01\x00", 4) && !startsWith(head, "\x00\x00\x02\x00", 4)) return std::nullopt;
    if (head.size() < 6) return std::nullopt;
    const auto count = size_t(littleEndian(head, 4, 2));
    if (count == 0 || head.size() < 6 + 16 * count) return std::nullopt;
    PictureHeader header;
    header.format = PictureHeader::Format::Ico;
    for (size_t i = 0; i < count; ++i) {
        const auto w = static_cast<unsigned char>(head[6 + 16 * i]), h = static_cast<unsigned char>(head[7 + 16 * i]);
        header.width = std::max<int64_t>(header.width, w ? w : 256);
        header.height = std::max<int64_t>(header.height, h ? h : 256);
    }
    return header;
}

int64_t area(Dimensions d)
{
    return d.width * d.height;
}

} // namespace

std::optional<PictureHeader> PictureHeader::read(const std::string& head, const ReadAt& readAt)
{
    if (auto png = readPng(head)) return png;
    if (auto jpeg = readJpeg(head, readAt)) return jpeg;
    if (auto tiff = readTiff(head, readAt)) return tiff;
    if (auto bmp = readBmp(head)) return bmp;
    return readIco(head);
}

bool PictureHeader::claimsMoreThanTheFileHolds() const
{
    return fileSize > 0 && pixelsEnd > fileSize;
}

Dimensions PictureHeader::fittedSize(Dimensions box) const
{
    if (width <= 0 || height <= 0) return {0, 0};
    if (box.width <= 0 || box.height <= 0 || (width <= box.width && height <= box.height)) return {width, height};
    const double scale = std::min(double(box.width) / double(width), double(box.height) / double(height));
    return {std::max<int64_t>(1, std::llround(double(width) * scale)),
            std::max<int64_t>(1, std::llround(double(height) * scale))};
}

Dimensions PictureHeader::dctSize(Dimensions box) const
{
    const Dimensions fitted = fittedSize(box);
    for (int64_t denominator = 8; denominator > 1; denominator /= 2) {
        const Dimensions scaled{(width + denominator - 1) / denominator, (height + denominator - 1) / denominator};
        if (scaled.width >= fitted.width && scaled.height >= fitted.height) return scaled; // libjpeg rounds up
    }
    return {width, height};
}

int64_t PictureHeader::peakBytes(Dimensions box) const
{
    if (width <= 0 || height <= 0) return 0; // the decoder refuses it
    // Every size comes from the file: each is bounded before any is multiplied, so that no product
    // below can pass 2^62.
    constexpr int64_t absurd = int64_t(1) << 24, absurdPixel = 1024;
    const auto beyond = [](int64_t value, int64_t bound) { return value < 0 || value > bound; };
    if (beyond(width, absurd) || beyond(height, absurd) || beyond(tileWidth, absurd) || beyond(tileLength, absurd) ||
        beyond(stripRows, absurd) || beyond(sampleBytes, absurdPixel) || beyond(coefficientBytes, int64_t(1) << 40))
        return std::numeric_limits<int64_t>::max();
    constexpr int64_t slack = 4 << 20; // the decoders' own tables and buffers
    const Dimensions decoded = decodeSize(box);
    const int64_t full = width * height, shown = area(decoded);
    // The drawable picture, and the turned copy of the decoded pixels that an EXIF orientation makes.
    int64_t bytes = slack + shown * 4;
    switch (format) {
    case Format::Jpeg: {
        // Decoded at the DCT scale, scaled to the box unless that is the same size, turned; the rows of
        // one line of blocks.
        const int64_t dct = area(dctSize(box));
        bytes += dct * 3 + (dct == shown ? 0 : shown * 4) + shown * 3 + width * 3 * 16;
        if (progressive) bytes += coefficientBytes;
        break;
    }
    case Format::Png:
        if (shown == full) bytes += full * 4 * 2; // decoded whole, turned
        else bytes += (progressive ? shown : decoded.width) * 32 + width * 8 * 2; // sums; two 16-bit RGBA rows
        break;
    case Format::Tiff: {
        // The sums of one scaled row, then the band of rows: as RGBA, as libtiff decodes it, compressed.
        const int64_t pixel = std::max<int64_t>(sampleBytes, 1);
        const auto held = [this](int64_t decodedBytes) { return std::min(decodedBytes, int64_t(fileSize)); };
        bytes += decoded.width * 32;
        if (tileWidth > 0 && tileLength > 0) {
            const int64_t across = (width + tileWidth - 1) / tileWidth * tileWidth, tile = tileWidth * tileLength;
            bytes += across * tileLength * 4 + tile * 4 + tile * pixel + held(tile * pixel);
            break;
        }
        int64_t rows = std::clamp<int64_t>(stripRows > 0 ? stripRows : height, 1, height);
        if (!compressed && rows * width * pixel > 8192) rows = std::max<int64_t>(1, 8192 / (width * pixel));
        if (width * rows * 4 <= TiffScaledDecoder::bandBytes)
            bytes += width * rows * 4 + width * rows * pixel + held(width * rows * pixel);
        else bytes += width * 4 + width * pixel + held(width * rows * pixel); // a row at a time
        break;
    }
    case Format::Bmp:
        // Plain rows: one stored row, one as RGBA and the sums of one scaled row; coded rows are read
        // by the system's loader into the full picture.
        if (compressed) bytes += full * 4 + (shown == full ? full * 4 : shown * 4);
        else bytes += width * 4 * 2 + width * 8 + decoded.width * 32;
        break;
    case Format::Ico: // held whole by the decoder and by the loader
        bytes += int64_t(fileSize) * 2 + full * 4 + (shown == full ? full * 4 : shown * 4);
        break;
    }
    return bytes;
}

} // namespace morvelt
