#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvelt {

// What a picture file declares in its header (PNG, JPEG, TIFF, BMP, ICO/CUR), read without decoding
// anything, and what a preview of it takes: the size it is decoded at to fit a box of device pixels,
// and the memory held at the peak of decoding it there and making it drawable. The figures follow what
// the decoders allocate (measured; see bench/README.md):
// - JPEG is decoded by libjpeg straight at a DCT scale (1/1 to 1/8) into 3 bytes a pixel, then scaled
//   to the box (a copy); a progressive
//   JPEG first gathers every DCT coefficient of the whole picture (2 bytes each, 64 a block), whatever
//   the scale;
// - a PNG larger than the box is decoded row by row into the scaled picture (a sum of four 64-bit
//   channels per pixel of one scaled row, or of the whole scaled picture when it is interlaced); one
//   that fits is decoded whole at 4 bytes a pixel;
// - TIFF is decoded by libtiff a band of rows at a time (a strip, or a row of tiles) into the scaled
//   picture: the band as 8-bit RGBA and as libtiff decodes it, one compressed strip or tile, and the sums
//   of one scaled row; a strip too tall for a band is read a row at a time (an uncompressed single strip
//   is read by libtiff in strips of about 8 KiB);
// - a BMP of plain rows is decoded row by row into the scaled picture; one of coded rows at full size,
//   then scaled; an icon is held whole.
// Every picture then becomes a drawable surface of 4 bytes a pixel, with a turned copy when its EXIF
// orientation asks for one.
struct PictureHeader {
    enum class Format { Png, Jpeg, Tiff, Bmp, Ico };
    Format format = Format::Png;
    int64_t width = 0;
    int64_t height = 0;
    // The file's size (what TIFF and icons hold whole); 0 when not known.
    uint64_t fileSize = 0;
    // JPEG: progressive; PNG: interlaced.
    bool progressive = false;
    // JPEG: the bytes of DCT coefficients of the whole picture (the sum over its components of their
    // blocks, padded to whole sampling units, times 128).
    int64_t coefficientBytes = 0;
    // TIFF: the rows of a strip (0 when not told: one strip), the size of a tile (0 for strips), the bytes
    // of a pixel's samples (0 when not told), and whether it is compressed. BMP: compressed when its rows
    // are coded (not read a row at a time).
    int64_t stripRows = 0, tileWidth = 0, tileLength = 0, sampleBytes = 0;
    bool compressed = false;
    // BMP of plain rows: where the last pixel byte the header claims lies in the file.
    uint64_t pixelsEnd = 0;

    // Bytes at `offset` of the file, up to `length` (fewer at its end); for headers that lie further
    // than the head that was read.
    using ReadAt = std::function<std::string(uint64_t offset, size_t length)>;
    // `head`: the file's first bytes. None for other types, or when the size cannot be found.
    static std::optional<PictureHeader> read(const std::string& head, const ReadAt& readAt = {});

    struct Dimensions {
        int64_t width = 0;
        int64_t height = 0;
        bool operator==(const Dimensions&) const = default;
    };
    // The size the picture is shown at in a box of `box` device pixels: fitted, keeping the aspect ratio,
    // never larger than the picture itself.
    Dimensions fittedSize(Dimensions box) const;
    // The size the picture is decoded at for that box: the fitted size. A JPEG passes through the
    // smallest DCT scale that covers it (`dctSize`), then is scaled to it.
    Dimensions decodeSize(Dimensions box) const { return fittedSize(box); }
    Dimensions dctSize(Dimensions box) const;
    // Bytes held at the peak of decoding for `box` and making the picture drawable (the largest int64_t
    // for sizes no picture has).
    int64_t peakBytes(Dimensions box) const;
    // Whether the header claims pixels beyond the file's end (`fileSize` known): no decode can show them.
    bool claimsMoreThanTheFileHolds() const;
};

} // namespace morvelt
