/*
 * Reads and writes little-endian unsigned integers in byte buffers, wider reads built from
 * narrower ones; `p` must hold enough bytes.
 */
#pragma once

#include <cstdint>

namespace morvelt::le {

// Little-endian fields of file formats (zip, BMP, ...).
inline uint16_t u16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t u32(const unsigned char* p)
{
    return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16;
}
inline uint64_t u64(const unsigned char* p)
{
    return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32;
}
inline void put(unsigned char* p, uint64_t value, int width)
{
    // Low `width` bytes, least significant first: 0x0102 with width 2 gives 02 01.
    for (int i = 0; i < width; i++) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace morvelt::le
