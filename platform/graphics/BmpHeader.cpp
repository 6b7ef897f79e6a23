#include "platform/graphics/BmpHeader.h"

#include "platform/foundation/LittleEndian.h"

#include <limits>

namespace morvelt {

namespace {

constexpr uint64_t saturated = std::numeric_limits<uint64_t>::max();

} // namespace

std::optional<BmpHeader> BmpHeader::read(const unsigned char* p, size_t n)
{
    if (n < 18 || p[0] != 'B' || p[1] != 'M') return std::nullopt;
    BmpHeader header;
    header.pixelOffset = le::u32(p + 10);
    header.infoSize = le::u32(p + 14);
    constexpr uint32_t maxPixelOffset = 1024 * 1024;
    if (header.pixelOffset > maxPixelOffset) return std::nullopt;
    switch (header.infoSize) {
    case 12: // the old core header: 16-bit sizes
        if (n < 26) return std::nullopt;
        header.width = le::u16(p + 18);
        header.height = le::u16(p + 20);
        header.depth = le::u16(p + 24);
        return header;
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: break;
    default: return std::nullopt;
    }
    if (n < 30) return std::nullopt;
    header.width = int32_t(le::u32(p + 18));
    header.height = int32_t(le::u32(p + 22));
    header.depth = le::u16(p + 28);
    if (header.infoSize == 16) return header;
    if (n < 50) return std::nullopt;
    header.compression = le::u32(p + 30);
    header.colours = le::u32(p + 46);
    if (header.colours > 256) return std::nullopt;
    // The masks: inside the longer headers, after a 40-byte one; at the same place either way.
    const bool alpha = header.infoSize >= 56 || header.compression == AlphaBitFields;
    for (int i = 0; i < (alpha ? 4 : 3) && n >= size_t(58 + 4 * i); ++i) header.masks[i] = le::u32(p + 54 + 4 * i);
    return header;
}

bool BmpHeader::sound() const
{
    const bool depthKnown = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
    return width > 0 && height != 0 && depthKnown;
}

bool BmpHeader::plain() const
{
    if (!sound()) return false;
    if (compression == Rgb) return true;
    return (compression == BitFields || compression == AlphaBitFields) && (depth == 16 || depth == 32) && masks[0] &&
        masks[1] && masks[2];
}

uint64_t BmpHeader::rowBytes() const
{
    return (uint64_t(width > 0 ? width : 0) * depth + 31) / 32 * 4; // below 2^37
}

uint64_t BmpHeader::pixelsEnd() const
{
    // Rows stored as they are, whatever the masks (the loader sizes its picture by them all the same).
    const bool uncompressed = compression == Rgb || compression == BitFields || compression == AlphaBitFields;
    if (!sound() || !uncompressed) return 0;
    const uint64_t rows = uint64_t(height < 0 ? -height : height), row = rowBytes();
    const uint64_t lastRow = (uint64_t(width) * depth + 7) / 8; // the last row needs no padding
    if (rows - 1 > (saturated - pixelOffset - lastRow) / row) return saturated;
    return pixelOffset + (rows - 1) * row + lastRow;
}

} // namespace morvelt
