/*
 * Streams a BMP through write() in pieces of any size. The bytes before the pixel offset are
 * buffered until the header and palette can be read. start() then checks the header, builds the
 * palette and a top-down BoxFilter, and every later byte is cut into stored rows that addRow()
 * converts to RGBA and hands to the filter at their picture row. Any refusal goes through fail(),
 * which frees the buffers and makes every later write() return false. finish() adds a last row
 * that lacks its padding and returns the filter's picture only when all rows have come.
 */
#include "platform/graphics/BmpScaledDecoder.h"

#include "platform/foundation/LittleEndian.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BoxFilter.h"
#include "platform/graphics/ImageDecoder.h"

#include <algorithm>
#include <bit>

namespace morvelt {

namespace {

// One channel of a masked pixel value, widened or narrowed to 8 bits; `fallback` when there is no mask.
unsigned char channel(uint32_t value, uint32_t mask, unsigned char fallback)
{
    if (!mask) return fallback;
    // The mask's width is counted after its trailing zeros are shifted out, so a 0x7C00 red mask
    // gives shift 10 and 5 bits.
    const int shift = std::countr_zero(mask), bits = std::popcount(mask >> shift);
    const uint32_t v = (value & mask) >> shift;
    // Wider channels keep their top 8 bits: a 10-bit value is shifted right by 2.
    if (bits >= 8) return static_cast<unsigned char>(v >> (bits - 8));
    const uint32_t top = (uint32_t(1) << bits) - 1;
    // Narrower channels are stretched to 0..255 with rounding: for 5 bits top is 31, so 31 maps to
    // 255 and 16 to (4080 + 15) / 31 = 132.
    return static_cast<unsigned char>((v * 255 + top / 2) / top);
}

} // namespace

// Box sides below 1 are raised to 1 before they reach the BoxFilter.
BmpScaledDecoder::BmpScaledDecoder(int64_t boxWidth, int64_t boxHeight, uint64_t fileSize) :
    boxWidth_(std::max<int64_t>(1, boxWidth)),
    boxHeight_(std::max<int64_t>(1, boxHeight)),
    fileSize_(fileSize)
{
}

BmpScaledDecoder::~BmpScaledDecoder() = default;

bool BmpScaledDecoder::fail(bool forSize)
{
    failed_ = true;
    // Once a refusal is for size it stays so, even if a later call fails for another reason.
    refusedForSize_ = refusedForSize_ || forSize;
    headers_.clear();
    row_.clear();
    filter_.reset();
    // Returns false so that callers can write return fail() directly.
    return false;
}

bool BmpScaledDecoder::write(const char* data, size_t n)
{
    if (failed_) return false;
    // The headers and the palette first: the 18 bytes that tell where the pixels start, then every byte
    // up to there (at most 1 MiB, as BmpHeader allows).
    while (!bmp_) {
        // Until 18 bytes have come, only those are gathered; after that the target becomes the
        // pixel offset read from bytes 10 to 13.
        size_t want = 18;
        if (headers_.size() >= want) {
            const uint32_t offset = le::u32(reinterpret_cast<const unsigned char*>(headers_.data()) + 10);
            // 26 is the 14-byte file header plus the smallest, 12-byte, info header; the upper
            // bound keeps the buffered headers small.
            if (offset < 26 || offset > 1024 * 1024) return fail();
            if (headers_.size() >= offset) {
                // start() may fail through fail(); its false is passed on.
                if (!start()) return false;
                break;
            }
            want = offset;
        }
        // Out of input before the pixels start: true, waiting for more.
        if (n == 0) return true;
        // Never takes past the current target, so the rest of this piece is left for the rows.
        const size_t take = std::min(n, want - headers_.size());
        headers_.append(data, take);
        data += take;
        n -= take;
    }
    // Reached only once the header is read; bytes past the offset in this piece become the first
    // row's bytes.
    return takeRows(data, n);
}

bool BmpScaledDecoder::start()
{
    const auto* p = reinterpret_cast<const unsigned char*>(headers_.data());
    bmp_ = BmpHeader::read(p, headers_.size());
    // Coded rows (decodes() false) are refused here, before any buffer is sized.
    if (!bmp_ || !decodes(*bmp_)) return fail();
    const BmpHeader& bmp = *bmp_;
    rows_ = bmp.height < 0 ? -bmp.height : bmp.height;
    // Dividing the budget by the width keeps the product from overflowing; a picture over the
    // budget is refused as too large, which refusedForSize() then reports.
    if (bmp.width > maxWidth || rows_ > ImageDecoder::pixelBudget / bmp.width) return fail(true);
    if (fileSize_ && bmp.pixelsEnd() > fileSize_) return fail(); // it cannot hold the pixels it claims
    // The palette follows the info header (and the masks after a 40-byte one); 3 bytes an entry after a
    // core header, else 4.
    if (bmp.depth <= 8) {
        size_t at = 14 + bmp.infoSize;
        // A 40-byte info header is followed by three, or with alpha four, 4-byte masks, so the
        // palette starts 12 or 16 bytes later.
        if (bmp.infoSize == 40 && bmp.compression == BmpHeader::BitFields) at += 12;
        if (bmp.infoSize == 40 && bmp.compression == BmpHeader::AlphaBitFields) at += 16;
        const size_t entry = bmp.infoSize == 12 ? 3 : 4;
        const size_t declared = bmp.colours ? bmp.colours : size_t(1) << bmp.depth;
        // Only entries lying wholly before the pixel offset are read: with 4-byte entries and 42
        // bytes left, 10 are read.
        const size_t present = at < headers_.size() ? (headers_.size() - at) / entry : 0;
        for (size_t i = 0; i < std::min(declared, present); ++i) {
            const unsigned char* c = p + at + i * entry;
            // Stored as blue, green, red; a fourth byte is ignored and every entry is opaque.
            palette_.push_back(0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0]);
        }
        // The resize also cuts a palette declared longer than the depth allows, so any index
        // masked to depth bits lands inside.
        palette_.resize(size_t(1) << bmp.depth, 0xFF000000u); // indices past the palette: black
    }
    // The header bytes are not needed once the palette is copied.
    headers_.clear();
    headers_.shrink_to_fit();
    filter_ = std::make_unique<BoxFilter>(bmp.width, rows_, boxWidth_, boxHeight_, BoxFilter::Order::TopDown);
    rgba_.resize(size_t(bmp.width) * 4);
    // Reserved so that appending to a row does not reallocate.
    row_.reserve(size_t(bmp.rowBytes()));
    return true;
}

bool BmpScaledDecoder::takeRows(const char* data, size_t n)
{
    const size_t rowBytes = size_t(bmp_->rowBytes());
    // Once all rows have come, further bytes are ignored.
    while (n > 0 && rowsDone_ < rows_) {
        const size_t take = std::min(n, rowBytes - row_.size());
        row_.append(data, take);
        data += take;
        n -= take;
        // A partial row waits in row_ for the next write().
        if (row_.size() < rowBytes) break;
        addRow(reinterpret_cast<const unsigned char*>(row_.data()));
        row_.clear();
    }
    return true;
}

// Converts one stored row to RGBA and adds it at its place (rows are stored bottom first unless the
// height is negative).
void BmpScaledDecoder::addRow(const unsigned char* stored)
{
    const BmpHeader& bmp = *bmp_;
    // Rgb compression has fixed layouts, 5-5-5 for 16 bits and 8-8-8 for 32. Neither has an alpha
    // mask, so alpha reads as 255.
    static constexpr uint32_t rgb555[4] = {0x7C00, 0x03E0, 0x001F, 0};
    static constexpr uint32_t rgb888[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    const uint32_t* masks = bmp.compression == BmpHeader::Rgb ? (bmp.depth == 16 ? rgb555 : rgb888) : bmp.masks;
    for (int64_t x = 0; x < bmp.width; ++x) {
        uint32_t argb = 0;
        switch (bmp.depth) {
        case 1:
        case 4:
        case 8: {
            const int64_t bit = x * bmp.depth;
            // Pixels are packed from the high bits: at depth 4, x = 3 is bit 12, in byte 1,
            // shifted by 8 - 4 - 4 = 0, so it is the low nibble.
            const int index = (stored[bit / 8] >> (8 - bmp.depth - bit % 8)) & ((1 << bmp.depth) - 1);
            argb = palette_[size_t(index)];
            break;
        }
        case 24: {
            const unsigned char* s = stored + x * 3;
            // 24-bit pixels are stored blue, green, red.
            argb = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
            break;
        }
        default: {
            // 16-bit values are two little-endian bytes.
            const uint32_t value =
                bmp.depth == 16 ? uint32_t(stored[x * 2] | stored[x * 2 + 1] << 8) : le::u32(stored + x * 4);
            argb = uint32_t(channel(value, masks[3], 255)) << 24 | uint32_t(channel(value, masks[0], 0)) << 16 |
                uint32_t(channel(value, masks[1], 0)) << 8 | channel(value, masks[2], 0);
        }
        }
        // rgba_ holds R, G, B, A bytes, the order BoxFilter::addRow reads.
        unsigned char* q = rgba_.data() + x * 4;
        q[0] = static_cast<unsigned char>(argb >> 16);
        q[1] = static_cast<unsigned char>(argb >> 8);
        q[2] = static_cast<unsigned char>(argb);
        q[3] = static_cast<unsigned char>(argb >> 24);
    }
    // A positive height fills the picture from its last row: with 10 rows the first stored row is
    // y = 9. A top-down filter still works, since the rows of one scaled row arrive together in
    // either direction.
    const int64_t y = bmp.height < 0 ? rowsDone_ : rows_ - 1 - rowsDone_;
    filter_->addRow(rgba_.data(), y, 0, 1, bmp.width, BoxFilter::Alpha::Straight);
    ++rowsDone_;
}

std::shared_ptr<Bitmap> BmpScaledDecoder::finish()
{
    // nullptr after a refusal or before the header has come.
    if (failed_ || !bmp_) return nullptr;
    // The last row may come without its padding.
    if (rowsDone_ == rows_ - 1 && row_.size() >= (uint64_t(bmp_->width) * bmp_->depth + 7) / 8) {
        row_.resize(size_t(bmp_->rowBytes()), '\0');
        addRow(reinterpret_cast<const unsigned char*>(row_.data()));
    }
    // Any other missing row leaves the picture incomplete.
    if (rowsDone_ < rows_) return nullptr;
    return filter_->finish();
}

} // namespace morvelt
