#pragma once

#include "platform/graphics/BmpHeader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class Bitmap;
class BoxFilter;

// Decodes a BMP of plain rows (1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed or with colour masks)
// fed in pieces, row by row straight into a copy scaled to fit a box (keeping the aspect ratio, never
// enlarged) through a BoxFilter, so the full picture never exists in memory: what is held is the headers
// and palette, one stored row and the sums of one scaled row. A file whose header claims more pixels
// than the file holds (its size given) is refused from the header, and so is a picture of more than
// ImageDecoder::pixelBudget pixels or wider than `maxWidth` (refused for its size). Run-length or
// otherwise coded rows are not read here (decodes() tells). One decoder per image; not thread-safe, but
// decoders on different threads are independent.
class BmpScaledDecoder {
public:
    static constexpr int64_t maxWidth = 1000000;

    // `fileSize`: the whole file's size, or 0 when not known.
    BmpScaledDecoder(int64_t boxWidth, int64_t boxHeight, uint64_t fileSize);
    ~BmpScaledDecoder();
    BmpScaledDecoder(const BmpScaledDecoder&) = delete;
    BmpScaledDecoder& operator=(const BmpScaledDecoder&) = delete;

    // Whether a BMP with this header is decoded here.
    static bool decodes(const BmpHeader& header) { return header.plain(); }

    // Feeds the next bytes; false once the file is refused or undecodable.
    bool write(const char* data, size_t n);
    // The scaled picture, once every row has come; else nullptr.
    std::shared_ptr<Bitmap> finish();

    bool refusedForSize() const { return refusedForSize_; }

private:
    bool start();
    bool takeRows(const char* data, size_t n);
    void addRow(const unsigned char* stored);
    bool fail(bool forSize = false);

    int64_t boxWidth_, boxHeight_;
    uint64_t fileSize_;
    std::string headers_; // every byte before the pixels
    std::optional<BmpHeader> bmp_;
    std::vector<uint32_t> palette_; // 0xAARRGGBB
    std::string row_; // the stored row being filled
    std::vector<unsigned char> rgba_;
    int64_t rows_ = 0, rowsDone_ = 0;
    std::unique_ptr<BoxFilter> filter_;
    bool failed_ = false, refusedForSize_ = false;
};

} // namespace morvelt
