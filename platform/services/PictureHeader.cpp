/*
 * Reads the width and height a PNG or JPEG declares from its first bytes. From them it works out
 * the side a scaled decode should ask for and the memory that decode peaks at. decodeSide feeds
 * peakBytes, which adds up the decoded pixels, any scaled copy and the final picture at four bytes
 * a pixel.
 */
#include "platform/services/PictureHeader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvelt {

namespace {

int64_t bigEndian(const std::string& bytes, size_t at, int count)
{
    int64_t value = 0;
    // Most significant byte first; callers have already checked that `count` bytes exist at `at`.
    for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return value;
}

std::optional<PictureHeader> readPng(const std::string& head)
{
    if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 || head.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // IHDR is the first chunk, so the width and height sit at the fixed offsets 16 and 20.
    return PictureHeader{PictureHeader::Format::Png, bigEndian(head, 16, 4), bigEndian(head, 20, 4)};
}

// Walks the segments up to the first start-of-frame marker, which holds the size.
std::optional<PictureHeader> readJpeg(const std::string& head)
{
    if (head.size() < 4 || head.compare(0, 3, "\xff\xd8\xff", 3) != 0) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= head.size()) {
        if (static_cast<unsigned char>(head[at]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(head[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Start-of-image, TEM and the restart markers carry no length field, so only the two
        // marker bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        const auto length = size_t(bigEndian(head, at + 2, 2));
        // C4, C8 and CC lie in the frame range without being frames; in a frame, the height comes
        // before the width.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > head.size()) return std::nullopt;
            return PictureHeader{PictureHeader::Format::Jpeg, bigEndian(head, at + 7, 2), bigEndian(head, at + 5, 2)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

int64_t scaledShorter(int64_t longer, int64_t shorter, int64_t side)
{
    return std::max<int64_t>(1, std::llround(double(shorter) * double(side) / double(longer)));
}

} // namespace

std::optional<PictureHeader> PictureHeader::read(const std::string& head)
{
    if (auto png = readPng(head)) return png;
    return readJpeg(head);
}

int PictureHeader::decodeSide(int maxSide) const
{
    const int64_t longer = std::max(width, height);
    if (format != Format::Jpeg || longer <= maxSide) return maxSide;
    // Example: a 4000x3000 JPEG with maxSide 600 gives 2000, 1000, then 500, so 500 is asked for.
    // With maxSide 100 even 500 is too big, and 100 comes back.
    for (int64_t denominator = 2; denominator <= 8; denominator *= 2) {
        const int64_t side = (longer + denominator - 1) / denominator; // libjpeg rounds up
        if (side <= maxSide) return int(side);
    }
    return maxSide; // decoded at 1/8, then scaled
}

int64_t PictureHeader::peakBytes(int maxSide) const
{
    if (width <= 0 || height <= 0) return 0; // the decoder refuses it
    constexpr int64_t absurd = int64_t(1) << 24;
    if (width > absurd || height > absurd) return std::numeric_limits<int64_t>::max();
    const int64_t longer = std::max(width, height), shorter = std::min(width, height);
    const int64_t side = std::min<int64_t>(longer, decodeSide(maxSide));
    const int64_t shown = side * scaledShorter(longer, shorter, side);
    int64_t decoded = width * height; // PNG and the rest decode at full size
    if (format == Format::Jpeg) {
        decoded = shown;
        // Finds the smallest DCT scale whose output still reaches `side`. For 4000x3000 and side
        // 100, the 1/8 scale gives 500x375, so 187500 pixels are decoded and a 100x75 copy
        // follows.
        for (int64_t denominator = 8; denominator >= 1; denominator /= 2) {
            const int64_t w = (width + denominator - 1) / denominator, h = (height + denominator - 1) / denominator;
            if (std::max(w, h) >= side) {
                decoded = w * h;
                break;
            }
        }
    }
    const int64_t copy = decoded == shown ? 0 : shown; // the decoder's scaled copy
    // For that JPEG the peak is (187500 + 7500) * 4 + 7500 * 4 = 810000 bytes.
    return (decoded + copy) * 4 + shown * 4; // four bytes a pixel at most, then the drawable picture
}

} // namespace morvelt
