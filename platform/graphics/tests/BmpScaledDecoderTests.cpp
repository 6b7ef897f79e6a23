/*
 * Compares a BMP decoder fed through write and closed by finish with the system's loader behind
 * Bitmap::decodeData. bmpOfHalves builds a file of each layout in kLayouts byte by byte, decodeBmp
 * feeds it into a box in pieces of a chosen size, and argb prints a pixel as rounded alpha, red,
 * green and blue. The second test covers headers refused for their size, files holding fewer
 * pixels than they claim, and run-length coded rows, which the decoder declines.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpScaledDecoder.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HostilePictures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace morvelt;
using morvelt::testing::bmpClaiming;
using morvelt::testing::littleEndianBytes;

namespace {

// How a test BMP stores its pixels.
struct BmpLayout {
    const char* name;
    // 12 is the core header with 16-bit sides and no compression field; 40 is the plain header;
    // 108 and 124 carry the masks inside themselves.
    uint32_t infoSize;
    uint16_t depth;
    uint32_t compression;
    uint32_t masks[4]; // with bit fields
    // Written as a negative height; the core header has no sign to carry it.
    bool topDown;
};

// A w x h BMP whose left half is red and right half blue (half transparent where the layout keeps
// alpha), stored as `layout` says.
std::string bmpOfHalves(const BmpLayout& layout, int w, int h)
{
    const bool indexed = layout.depth <= 8;
    const bool core = layout.infoSize == 12;
    const uint32_t colours = indexed ? 3 : 0; // black, red, blue
    std::string palette;
    if (indexed) {
        for (uint32_t rgb : {0x000000u, 0xFF0000u, 0x0000FFu}) { // stored blue first
            palette += littleEndianBytes(rgb, 3);
            if (!core) palette += '\0';
        }
        // A 1-bit file has two indices, so black is dropped: index 0 is red and 1 blue.
        if (layout.depth == 1) palette = palette.substr(core ? 3 : 4); // red and blue only
        if (core) palette.resize(size_t(3) << layout.depth, '\0'); // a core header's palette is always whole
    }
    // A 40-byte header with bit fields keeps its three masks in the 12 bytes after it.
    const bool masksAfter = layout.infoSize == 40 && layout.compression == 3;
    const uint32_t offset = uint32_t(14 + layout.infoSize + (masksAfter ? 12 : 0) + palette.size());
    // Rows fill whole 4-byte words: 21 pixels at 24 bits need 63 bytes, stored as 64.
    const uint32_t row = (uint32_t(w) * layout.depth + 31) / 32 * 4;
    std::string info;
    if (core) {
        info = littleEndianBytes(12, 4) + littleEndianBytes(w, 2) + littleEndianBytes(h, 2) + littleEndianBytes(1, 2) +
            littleEndianBytes(layout.depth, 2);
    } else {
        info = littleEndianBytes(layout.infoSize, 4) + littleEndianBytes(w, 4) +
            littleEndianBytes(uint32_t(layout.topDown ? -h : h), 4) + littleEndianBytes(1, 2) +
            littleEndianBytes(layout.depth, 2) + littleEndianBytes(layout.compression, 4) +
            littleEndianBytes(row * uint32_t(h), 4) + littleEndianBytes(2835, 4) + littleEndianBytes(2835, 4) +
            littleEndianBytes(layout.depth == 1 ? 2 : colours, 4) + littleEndianBytes(0, 4);
        // From 56 bytes up the header holds four masks, alpha included, and below that three; a
        // longer header is then padded with zeros to its stated size.
        if (layout.infoSize > 40 || masksAfter)
            for (int i = 0; i < (layout.infoSize >= 56 ? 4 : 3); ++i) info += littleEndianBytes(layout.masks[i], 4);
        if (layout.infoSize > 40) info.resize(layout.infoSize, '\0');
    }
    std::string pixels;
    for (int stored = 0; stored < h; ++stored) {
        std::vector<unsigned char> bytes(row, 0);
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2;
            if (indexed) {
                const unsigned index = layout.depth == 1 ? (left ? 0 : 1) : (left ? 1 : 2);
                const int bit = x * layout.depth;
                // Indices are packed high bits first: at 4 bits, x = 3 starts at bit 12, so it
                // lands in byte 1 with no shift (8 - 4 - 4).
                bytes[size_t(bit / 8)] |= static_cast<unsigned char>(index << (8 - layout.depth - bit % 8));
                continue;
            }
            // Red or blue through the masks (or the default 5-5-5 and 8-8-8 layouts), alpha 128 on the right.
            const uint32_t* m = layout.masks;
            // Without bit fields, 16 bits mean 5-5-5 and deeper pixels 8-8-8, neither with alpha.
            const uint32_t defaults[4] = {layout.depth == 16 ? 0x7C00u : 0xFF0000u, 0,
                                          layout.depth == 16 ? 0x1Fu : 0xFFu, 0};
            const uint32_t* masks = layout.compression == 3 ? m : defaults;
            uint32_t value = left ? masks[0] : masks[2];
            // Puts 255 or 128 at the alpha mask's lowest bit: a shift of 24 for 0xFF000000, none
            // for 0x000000FF.
            if (masks[3]) value |= (uint32_t(left ? 255 : 128) << std::countr_zero(masks[3])) & masks[3];
            for (int b = 0; b < layout.depth / 8; ++b)
                bytes[size_t(x * layout.depth / 8 + b)] = (value >> (8 * b)) & 0xFF;
        }
        pixels.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The 40-byte header's masks follow it, so the pixels of the 16-bit file with masks start at
    // 14 + 40 + 12 = 66.
    return "BM" + littleEndianBytes(offset + pixels.size(), 4) + littleEndianBytes(0, 4) +
        littleEndianBytes(offset, 4) + info.substr(0, layout.infoSize) + (masksAfter ? info.substr(40) : "") + palette +
        pixels;
}

std::shared_ptr<Bitmap> decodeBmp(const std::string& bytes, int64_t box, size_t piece, bool* refused = nullptr)
{
    // The decoder is told the file's whole size; a write answering false stops the feeding, and
    // finish is then skipped.
    BmpScaledDecoder decoder(box, box, bytes.size());
    bool fed = true;
    for (size_t at = 0; fed && at < bytes.size(); at += piece)
        fed = decoder.write(bytes.data() + at, std::min(piece, bytes.size() - at));
    if (refused) *refused = decoder.refusedForSize();
    return fed ? decoder.finish() : nullptr;
}

std::string argb(const Bitmap& bitmap, int x, int y)
{
    const Color c = bitmap.pixel(x, y);
    return std::to_string(std::lround(c.a * 255)) + " " + std::to_string(std::lround(c.r * 255)) + " " +
        std::to_string(std::lround(c.g * 255)) + " " + std::to_string(std::lround(c.b * 255));
}

// Entry 6, plain 24-bit, is also cut and recoded in the second test.
const BmpLayout kLayouts[] = {
    {"1-bit", 40, 1, 0, {}, false},
    {"4-bit", 40, 4, 0, {}, false},
    {"8-bit", 40, 8, 0, {}, false},
    {"8-bit core header", 12, 8, 0, {}, false},
    {"16-bit 5-5-5", 40, 16, 0, {}, false},
    {"16-bit 5-6-5 masks", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, false},
    {"24-bit", 40, 24, 0, {}, false},
    {"24-bit top-down", 40, 24, 0, {}, true},
    {"24-bit core header", 12, 24, 0, {}, false},
    {"32-bit", 40, 32, 0, {}, false},
    {"32-bit masks with alpha", 108, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false},
    {"32-bit masks with alpha, V5", 124, 32, 3, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, true},
};

} // namespace

// Every plain layout, fed whole and 7 bytes at a time, decodes to the pixels the system's BMP loader
// gives; fitted into a smaller box it keeps its halves.
TEST(BmpScaledDecoder, EveryPlainLayoutAsTheSystemLoaderReadsIt)
{
    for (const BmpLayout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // With 21 columns, x < 10 is red, so the middle column 10 is blue.
        const std::string bytes = bmpOfHalves(layout, 21, 6);
        auto reference = Bitmap::decodeData(bytes);
        ASSERT_TRUE(reference);
        // Once whole and once in 7-byte pieces, which break headers, palettes and rows at uneven
        // places.
        for (const size_t piece : {bytes.size(), size_t(7)}) {
            auto decoded = decodeBmp(bytes, 100, piece);
            ASSERT_TRUE(decoded) << piece;
            ASSERT_EQ(reference->size(), decoded->size());
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 21; ++x) {
                    const Color a = reference->pixel(x, y), b = decoded->pixel(x, y);
                    EXPECT_NEAR(a.a, b.a, 2.5 / 255) << x << "," << y;
                    // Colours are compared premultiplied, so a colour under no alpha does not
                    // count.
                    EXPECT_NEAR(a.r * a.a, b.r * b.a, 2.5 / 255) << x << "," << y;
                    EXPECT_NEAR(a.b * a.a, b.b * b.a, 2.5 / 255) << x << "," << y;
                }
        }
        const std::string big = bmpOfHalves(layout, 400, 200);
        // 400 x 200 fitted into 100 keeps its 2:1 shape as 100 x 50.
        auto fitted = decodeBmp(big, 100, 4096);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(Size(100, 50), fitted->size());
        EXPECT_EQ(argb(*Bitmap::decodeData(big), 0, 0), argb(*fitted, 0, 0));
        EXPECT_EQ(argb(*Bitmap::decodeData(big), 399, 199), argb(*fitted, 99, 49));
    }
}

// A header claiming more pixels than the file holds gives nothing (6 x 8,388,612 pixels in 100 bytes);
// one over the pixel budget or wider than a row may be is refused for its size; a file cut inside its
// pixels gives nothing; coded rows are left to the system's loader.
TEST(BmpScaledDecoder, RefusesWhatTheFileCannotHoldOrTheBudgetCannotTake)
{
    bool refused = false;
    // Rows of 20 bytes times 8,388,612 claim about 168 MB in 100 bytes: nothing comes out, but not
    // as a refusal for size.
    EXPECT_FALSE(decodeBmp(bmpClaiming(6, 8388612, 100), 100, 100, &refused));
    EXPECT_FALSE(refused);
    // 9000 x 8000 is 72 million pixels; the first write already answers false.
    const std::string overBudget = bmpClaiming(9000, 8000, 200);
    BmpScaledDecoder budget(100, 100, 0);
    EXPECT_FALSE(budget.write(overBudget.data(), overBudget.size()));
    EXPECT_TRUE(budget.refusedForSize());
    BmpScaledDecoder wide(100, 100, 0);
    const std::string tooWide = bmpClaiming(BmpScaledDecoder::maxWidth + 1, 1, 200);
    EXPECT_FALSE(wide.write(tooWide.data(), tooWide.size()));
    EXPECT_TRUE(wide.refusedForSize());

    // 40 x 30 at 24 bits is 30 rows of 120 bytes; dropping 200 bytes leaves the last rows short,
    // which write accepts and finish finds.
    const std::string whole = bmpOfHalves(kLayouts[6], 40, 30);
    BmpScaledDecoder cut(100, 100, 0);
    EXPECT_TRUE(cut.write(whole.data(), whole.size() - 200));
    EXPECT_FALSE(cut.finish());

    std::string rle = whole;
    // Byte 30 is the low byte of the compression field (14 + 16).
    rle[30] = 1; // run-length coded 8-bit rows
    auto header = BmpHeader::read(reinterpret_cast<const unsigned char*>(rle.data()), rle.size());
    ASSERT_TRUE(header);
    EXPECT_FALSE(BmpScaledDecoder::decodes(*header));
}
