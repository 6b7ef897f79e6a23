#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morvelt {

class Bitmap;

// Scales a picture that arrives row by row down to fit a box (keeping the aspect ratio, never enlarged)
// without ever holding it: each source pixel is added into the scaled pixel that covers it (a box
// filter). Rows that come top to bottom need the sums of one scaled row; rows that come in any order
// (an interlaced picture's passes) need the sums of the whole scaled picture. Not thread-safe.
class BoxFilter {
public:
    enum class Order { TopDown, AnyOrder };
    enum class Alpha { Straight, Premultiplied };

    BoxFilter(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight, Order order);
    ~BoxFilter();
    BoxFilter(const BoxFilter&) = delete;
    BoxFilter& operator=(const BoxFilter&) = delete;

    // Adds `count` pixels of source row `y` (8-bit R, G, B, A each), at columns `firstColumn`,
    // `firstColumn + columnStep`, ...
    void addRow(const unsigned char* rgba, int64_t y, int64_t firstColumn, int64_t columnStep, int64_t count,
                Alpha alpha);
    // The scaled picture once every row has been added.
    std::shared_ptr<Bitmap> finish();

    int64_t targetWidth() const { return targetWidth_; }
    int64_t targetHeight() const { return targetHeight_; }

    // The largest side of a cairo image surface.
    static constexpr int64_t maxSurfaceSide = 32767;

private:
    void flushRow(int64_t targetRow);

    int64_t width_, height_, targetWidth_ = 0, targetHeight_ = 0;
    bool anyOrder_;
    std::vector<int64_t> targetColumn_, columnCount_, rowCount_;
    std::vector<uint64_t> sums_; // premultiplied B, G, R (times 255) and A a pixel
    int64_t sumsRow_ = -1; // the target row the sums hold (rows top-down)
    std::shared_ptr<Bitmap> bitmap_;
};

} // namespace morvelt
