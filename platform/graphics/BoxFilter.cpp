/*
 * Box-filters a picture down. The constructor fixes the scaled size and, for each source column
 * and row, the scaled column or row it falls into and how many fall into each. addRow() adds
 * weighted colours into sums, and flushRow() divides them into the Bitmap's cairo surface. In
 * top-down order the sums hold one scaled row, flushed when a row of another scaled row arrives;
 * in any order they hold the whole picture and finish() flushes every row.
 */
#include "platform/graphics/BoxFilter.h"

#include "platform/graphics/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace morvelt {

BoxFilter::BoxFilter(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight, Order order) :
    width_(std::max<int64_t>(1, width)),
    height_(std::max<int64_t>(1, height)),
    anyOrder_(order == Order::AnyOrder)
{
    boxWidth = std::max<int64_t>(1, boxWidth);
    boxHeight = std::max<int64_t>(1, boxHeight);
    // The scale is never above 1 and fits both sides: 1000x500 into 100x100 gives 0.1, so 100x50.
    const double scale = std::min({1.0, double(boxWidth) / double(width_), double(boxHeight) / double(height_)});
    targetWidth_ = std::clamp<int64_t>(std::llround(double(width_) * scale), 1, maxSurfaceSide);
    targetHeight_ = std::clamp<int64_t>(std::llround(double(height_) * scale), 1, maxSurfaceSide);
    targetColumn_.resize(size_t(width_));
    columnCount_.assign(size_t(targetWidth_), 0);
    for (int64_t x = 0; x < width_; ++x) {
        // Source column x goes to x * targetWidth / width: width 5 to 2 gives 0, 0, 0, 1, 1, so
        // the counts are 3 and 2.
        targetColumn_[size_t(x)] = x * targetWidth_ / width_;
        ++columnCount_[size_t(targetColumn_[size_t(x)])];
    }
    rowCount_.assign(size_t(targetHeight_), 0);
    for (int64_t y = 0; y < height_; ++y) ++rowCount_[size_t(y * targetHeight_ / height_)];
    sums_.assign(size_t(targetWidth_ * (anyOrder_ ? targetHeight_ : 1) * 4), 0);
    bitmap_ = Bitmap::create(int(targetWidth_), int(targetHeight_));
}

BoxFilter::~BoxFilter() = default;

void BoxFilter::addRow(const unsigned char* rgba, int64_t y, int64_t firstColumn, int64_t columnStep, int64_t count,
                       Alpha alpha)
{
    // Rows outside the picture are dropped.
    if (y < 0 || y >= height_) return;
    const int64_t targetRow = y * targetHeight_ / height_;
    // A new scaled row flushes the previous one first, so rows must arrive grouped by scaled row.
    if (!anyOrder_ && targetRow != sumsRow_) {
        if (sumsRow_ >= 0) flushRow(sumsRow_);
        std::fill(sums_.begin(), sums_.end(), 0);
        sumsRow_ = targetRow;
    }
    // Clamps count to the columns inside the picture: width 10, first column 1, step 2 allows (10
    // - 1 + 1) / 2 = 5, columns 1 to 9.
    count = std::min(count, firstColumn < width_ ? (width_ - firstColumn + columnStep - 1) / columnStep : 0);
    uint64_t* sums = sums_.data() + (anyOrder_ ? targetRow * targetWidth_ * 4 : 0);
    // Each colour is summed premultiplied and times 255: straight colours times their alpha,
    // premultiplied ones times 255.
    const bool straight = alpha == Alpha::Straight;
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* p = rgba + i * 4;
        const uint64_t a = p[3], weight = straight ? a : 255;
        uint64_t* s = sums + targetColumn_[size_t(firstColumn + i * columnStep)] * 4;
        // Input is R, G, B, A, but the sums are kept B, G, R, A to match cairo's ARGB words.
        s[0] += p[2] * weight; // blue
        s[1] += p[1] * weight;
        s[2] += p[0] * weight;
        s[3] += a;
    }
}

std::shared_ptr<Bitmap> BoxFilter::finish()
{
    if (anyOrder_) {
        for (int64_t y = 0; y < targetHeight_; ++y) flushRow(y);
    } else if (sumsRow_ >= 0) {
        flushRow(sumsRow_);
        // Reset so that a second finish() does not flush the row again.
        sumsRow_ = -1;
    }
    return bitmap_;
}

// Writes the averages of one target row as premultiplied ARGB.
void BoxFilter::flushRow(int64_t targetRow)
{
    cairo_surface_t* surface = bitmap_->surface();
    // cairo needs a flush before its pixel data is written directly and mark_dirty after.
    cairo_surface_flush(surface);
    auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            targetRow * cairo_image_surface_get_stride(surface));
    const uint64_t* sums = sums_.data() + (anyOrder_ ? targetRow * targetWidth_ * 4 : 0);
    for (int64_t x = 0; x < targetWidth_; ++x) {
        // The divisor is the full box, so source pixels never added count as transparent.
        const uint64_t count = uint64_t(columnCount_[size_t(x)] * rowCount_[size_t(targetRow)]);
        const uint64_t* s = sums + x * 4;
        // Rounds the summed colour (times 255) to the nearest 8-bit premultiplied value.
        const auto channel = [&](uint64_t sum) { return uint32_t((sum + count * 255 / 2) / (count * 255)); };
        const uint32_t a = uint32_t((s[3] + count / 2) / count);
        // Rounded apart, a colour could pass its alpha by one: premultiplied values never do.
        out[x] =
            a << 24 | std::min(a, channel(s[2])) << 16 | std::min(a, channel(s[1])) << 8 | std::min(a, channel(s[0]));
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace morvelt
