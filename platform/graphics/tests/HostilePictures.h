#pragma once

// Small picture files whose headers claim what their bytes cannot back, made byte by byte, for the
// decoders' and the preview's tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvelt::testing {

inline std::string littleEndianBytes(uint64_t value, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += char((value >> (8 * i)) & 0xff);
    return out;
}

// A little-endian TIFF of one directory whose entries are all LONG values (tag, value), in the order
// given (ascending tags, as the format asks), followed by `data`; an entry whose value is `dataOffset`
// points at `data`.
constexpr uint32_t dataOffset = 0xFFFFFFFF;
inline std::string tiffWithEntries(const std::vector<std::pair<uint16_t, uint32_t>>& entries, const std::string& data)
{
    const uint32_t at = uint32_t(8 + 2 + 12 * entries.size() + 4);
    std::string out = std::string("II\x2a\x00", 4) + littleEndianBytes(8, 4) + littleEndianBytes(entries.size(), 2);
    for (const auto& [tag, value] : entries)
        out += littleEndianBytes(tag, 2) + littleEndianBytes(4, 2) + littleEndianBytes(1, 4) +
            littleEndianBytes(value == dataOffset ? at : value, 4);
    return out + littleEndianBytes(0, 4) + data;
}

// A 16 x 16 grey TIFF in one tile whose sides the directory gives; 256 bytes of pixels.
inline std::string tiffWithTile(uint32_t tileWidth, uint32_t tileLength)
{
    return tiffWithEntries({{256, 16},
                            {257, 16},
                            {258, 8},
                            {259, 1},
                            {262, 1},
                            {277, 1},
                            {284, 1},
                            {322, tileWidth},
                            {323, tileLength},
                            {324, dataOffset},
                            {325, 256}},
                           std::string(256, '\x80'));
}

// The tiled TIFF whose tile sides (3 x 2^30 by 2^30) overflow 64 bits once multiplied into bytes.
inline std::string tiffWithHugeTile()
{
    return tiffWithTile(3u << 30, 1u << 30);
}

// An uncompressed BMP of `depth` bits a pixel (16, 24 or 32) whose header claims `width` x `height`
// pixels, cut at `fileBytes` bytes (the pixels it holds are grey).
inline std::string bmpClaiming(int32_t width, int32_t height, size_t fileBytes, uint16_t depth = 24)
{
    const uint64_t stride = (uint64_t(width) * depth + 31) / 32 * 4;
    std::string out = "BM" + littleEndianBytes(54 + stride * uint64_t(height), 4) + littleEndianBytes(0, 4) +
        littleEndianBytes(54, 4) + littleEndianBytes(40, 4) + littleEndianBytes(uint32_t(width), 4) +
        littleEndianBytes(uint32_t(height), 4) + littleEndianBytes(1, 2) + littleEndianBytes(depth, 2) +
        std::string(24, '\0');
    out.resize(fileBytes, '\x80');
    return out;
}

} // namespace morvelt::testing
