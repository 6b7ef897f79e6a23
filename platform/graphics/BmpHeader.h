#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvelt {

// What a BMP file's headers declare: the file header (14 bytes), the info header (the 12- or 16-byte
// core headers, or 40 to 124 bytes) and the colour masks that follow a 40-byte info header or lie inside
// a longer one. Refused when a field would make a decoder size a buffer beyond reason: an info header size
// no version has, a palette of more than 256 colours, pixels starting past 1 MiB. Every size is read as
// declared; products of them saturate instead of wrapping.
struct BmpHeader {
    // How many first bytes read() needs to see every field it reads, or fewer when the file is shorter.
    static constexpr size_t fieldBytes = 70;
    static std::optional<BmpHeader> read(const unsigned char* p, size_t n);

    enum Compression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

    uint32_t infoSize = 0;
    uint32_t pixelOffset = 0;
    int64_t width = 0;
    int64_t height = 0; // as stored: negative for rows stored top to bottom
    uint16_t depth = 0;
    uint32_t compression = Rgb;
    uint32_t colours = 0; // the palette's colours as declared (0: as many as the depth allows)
    uint32_t masks[4] = {}; // red, green, blue, alpha, for plain 16- and 32-bit rows

    // A size a decoder can take: both sides above 0 (the height as stored, either sign) and a depth BMP knows.
    bool sound() const;
    // Rows stored as they are (no run-length or embedded coding): what can be read a row at a time.
    bool plain() const;
    // The bytes of one stored row (padded to 4 bytes), and where the last pixel byte the header claims
    // ends (for rows stored uncompressed, with or without masks; 0 otherwise), saturating.
    uint64_t rowBytes() const;
    uint64_t pixelsEnd() const;
};

} // namespace morvelt
