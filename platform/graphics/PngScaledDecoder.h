#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace morvelt {

class Bitmap;
class BoxFilter;

// Decodes a PNG fed in pieces row by row straight into a copy scaled to fit a box (keeping the aspect
// ratio, never enlarged) through a BoxFilter, so the full picture never exists in memory. A plain PNG needs the sums of one scaled row, an
// interlaced one (whose passes come in seven sweeps) the sums of the whole scaled picture. A picture of
// more than ImageDecoder::pixelBudget pixels is refused from its header. One decoder per image; not
// thread-safe, but decoders on different threads are independent.
class PngScaledDecoder {
public:
    PngScaledDecoder(int64_t boxWidth, int64_t boxHeight);
    ~PngScaledDecoder();
    PngScaledDecoder(const PngScaledDecoder&) = delete;
    PngScaledDecoder& operator=(const PngScaledDecoder&) = delete;

    // Feeds the next bytes; false once the file is refused or undecodable.
    bool write(const char* data, size_t n);
    // The scaled picture, once every row has come; else nullptr.
    std::shared_ptr<Bitmap> finish();

    bool refusedForSize() const { return refusedForSize_; }

private:
    struct Png;
    struct Callbacks; // libpng's, in the source file
    friend struct Callbacks;
    void start();

    int64_t boxWidth_, boxHeight_;
    std::unique_ptr<Png> png_;
    bool failed_ = false, ended_ = false, refusedForSize_ = false;
    int64_t width_ = 0, height_ = 0;
    bool interlaced_ = false;
    std::unique_ptr<BoxFilter> filter_;
    std::shared_ptr<Bitmap> bitmap_;
};

} // namespace morvelt
