#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace morvelt {

class Bitmap;

// Decodes the first picture of a TIFF file strip by strip (or a row of tiles at a time) straight into a
// copy scaled to fit a box (keeping the aspect ratio, never enlarged) through a BoxFilter, so the full
// picture never exists in memory: what is held is one band of rows as 8-bit RGBA (`bandBytes`), the
// band as libtiff decodes it, one compressed strip or tile, and the scaled picture. A strip too tall for
// such a band is read a row at a time where its samples are plain 8- or 16-bit grey or colour; otherwise,
// for tiles too large for a band, and for a picture of more than ImageDecoder::pixelBudget pixels, the
// file is refused for its size (every size the file gives is bounded before it is multiplied). Reads
// with pread only, so the descriptor's offset is left alone. Thread-safe: each call is independent.
class TiffScaledDecoder {
public:
    struct Decoded {
        std::shared_ptr<Bitmap> bitmap; // nullptr when not decoded
        bool refusedForSize = false;
    };
    static Decoded decode(int fd, int64_t boxWidth, int64_t boxHeight, const std::atomic<bool>* cancelled = nullptr);

    // The most a band of rows may take as 8-bit RGBA.
    static constexpr int64_t bandBytes = int64_t(16) << 20;
    // The most libtiff may allocate at once (a strip or tile, compressed or decoded).
    static constexpr int64_t largestAllocation = int64_t(64) << 20;
};

} // namespace morvelt
