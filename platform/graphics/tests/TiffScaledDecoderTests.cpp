#include "platform/graphics/Bitmap.h"
#include "platform/graphics/TiffScaledDecoder.h"
#include "platform/graphics/tests/HostilePictures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace morvelt;

namespace {

enum class Layout { Strips, OneStrip, Tiles, SmallTiles };

struct Picture {
    int width, height;
    int samples; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bits;
    uint16_t alpha; // EXTRASAMPLE_UNASSALPHA or EXTRASAMPLE_ASSOCALPHA when there is one
    uint16_t compression;
    Layout layout;
};

// The samples of one pixel: the left half red (grey 200), the right half blue (grey 50), at alpha
// `alpha` (premultiplied for associated alpha).
std::vector<unsigned> samplesAt(const Picture& p, bool left, unsigned alpha)
{
    const bool associated = p.alpha == EXTRASAMPLE_ASSOCALPHA;
    const auto colour = [&](unsigned v) { return associated ? (v * alpha + 127) / 255 : v; };
    switch (p.samples) {
    case 1: return {left ? 200u : 50u};
    case 2: return {colour(left ? 200u : 50u), alpha};
    case 3: return {left ? 255u : 0u, 0u, left ? 0u : 255u};
    default: return {colour(left ? 255u : 0u), 0u, colour(left ? 0u : 255u), alpha};
    }
}

// Writes `p` to a temporary file and answers its descriptor (the file already unlinked), -1 on failure.
// With `rawStripOnly`, the directory is written with one strip of a few bytes that are not its pixels.
int writeTiff(const Picture& p, unsigned alpha, bool rawStripOnly = false)
{
    char path[] = "/tmp/morvelt-tiff-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return -1;
    TIFF* tiff = TIFFOpen(path, "w");
    ::unlink(path);
    if (!tiff) {
        ::close(fd);
        return -1;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.samples <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
    if (p.samples == 2 || p.samples == 4) {
        uint16_t extra = p.alpha;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    const size_t bytesPerSample = size_t(p.bits / 8);
    const auto pixelBytes = [&](int x) {
        std::vector<unsigned char> out;
        for (unsigned v : samplesAt(p, x < p.width / 2, alpha))
            for (size_t b = 0; b < bytesPerSample; ++b) out.push_back((unsigned char)v);
        return out;
    };
    std::vector<unsigned char> row;
    for (int x = 0; x < p.width; ++x) {
        auto px = pixelBytes(x);
        row.insert(row.end(), px.begin(), px.end());
    }
    bool ok = true;
    if (rawStripOnly) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
        ok = TIFFWriteRawStrip(tiff, 0, row.data(), 16) >= 0;
    } else if (p.layout == Layout::Tiles || p.layout == Layout::SmallTiles) {
        const int side = p.layout == Layout::Tiles ? 64 : 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(side));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(side));
        const size_t pixel = size_t(p.samples) * bytesPerSample;
        std::vector<unsigned char> tile(size_t(side) * side * pixel);
        for (int y = 0; y < p.height && ok; y += side)
            for (int x = 0; x < p.width && ok; x += side) {
                for (int r = 0; r < side; ++r)
                    for (int c = 0; c < side; ++c) {
                        auto px = pixelBytes(std::min(x + c, p.width - 1));
                        std::copy(px.begin(), px.end(), tile.begin() + (size_t(r) * side + size_t(c)) * pixel);
                    }
                ok = TIFFWriteTile(tiff, tile.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.layout == Layout::OneStrip ? uint32_t(p.height) : 16u);
        for (int y = 0; y < p.height && ok; ++y) ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The colour at (x, y) as 8-bit "r g b a", unpremultiplied.
std::string colourAt(const Bitmap& bitmap, int x, int y)
{
    const Color c = bitmap.pixel(x, y);
    char text[64];
    std::snprintf(text, sizeof text, "%ld %ld %ld %ld", std::lround(c.r * 255), std::lround(c.g * 255),
                  std::lround(c.b * 255), std::lround(c.a * 255));
    return text;
}

// The colour the decoded picture shows for a half: grey repeated in R, G and B.
std::string expectedColour(const Picture& p, bool left, unsigned alpha)
{
    const unsigned a = (p.samples == 2 || p.samples == 4) ? alpha : 255;
    char text[64];
    if (p.samples <= 2) {
        const unsigned v = left ? 200 : 50;
        std::snprintf(text, sizeof text, "%u %u %u %u", v, v, v, a);
    } else {
        std::snprintf(text, sizeof text, "%u 0 %u %u", left ? 255u : 0u, left ? 0u : 255u, a);
    }
    return text;
}

// Two colours agree within the rounding of premultiplied 8-bit values.
bool nearColour(const std::string& a, const std::string& b)
{
    int x[4], y[4];
    if (std::sscanf(a.c_str(), "%d %d %d %d", &x[0], &x[1], &x[2], &x[3]) != 4) return false;
    if (std::sscanf(b.c_str(), "%d %d %d %d", &y[0], &y[1], &y[2], &y[3]) != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (std::abs(x[i] - y[i]) > 3) return false;
    return true;
}

} // namespace

// Grey, grey with alpha, RGB and RGBA (alpha associated or not), 8 and 16 bits, plain or compressed, in
// strips, in tiles (also tiles of 16 x 16, under 1 KiB each) and in one strip too tall for a band (read a
// row at a time, 8 or 16 bits a sample): each comes out fitted into the box, its left half and right half
// in their colours at the edges and in the middle rows.
TEST(TiffScaledDecoder, EveryLayoutFittedIntoTheBox)
{
    const struct Case {
        const char* name;
        Picture picture;
        unsigned alpha;
        bool refused;
    } cases[] = {
        {"grey strips", {600, 400, 1, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::Strips}, 255, false},
        {"grey+alpha strips", {600, 400, 2, 8, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, Layout::Strips}, 128, false},
        {"RGB strips", {600, 400, 3, 8, 0, COMPRESSION_LZW, Layout::Strips}, 255, false},
        {"RGBA strips",
         {600, 400, 4, 8, EXTRASAMPLE_UNASSALPHA, COMPRESSION_ADOBE_DEFLATE, Layout::Strips},
         128,
         false},
        {"RGBA premultiplied strips",
         {600, 400, 4, 8, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_ADOBE_DEFLATE, Layout::Strips},
         128,
         false},
        {"16-bit RGB strips", {600, 400, 3, 16, 0, COMPRESSION_ADOBE_DEFLATE, Layout::Strips}, 255, false},
        {"RGB tiles", {600, 401, 3, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::Tiles}, 255, false},
        {"RGBA tiles", {601, 400, 4, 8, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, Layout::Tiles}, 128, false},
        {"RGB 16x16 tiles", {600, 401, 3, 8, 0, COMPRESSION_NONE, Layout::SmallTiles}, 255, false},
        {"grey 16x16 tiles", {300, 200, 1, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::SmallTiles}, 255, false},
        {"RGB one tall strip", {2100, 2000, 3, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::OneStrip}, 255, false},
        {"grey one tall strip", {2100, 2000, 1, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::OneStrip}, 255, false},
        {"RGBA one tall strip",
         {2100, 2000, 4, 8, EXTRASAMPLE_UNASSALPHA, COMPRESSION_ADOBE_DEFLATE, Layout::OneStrip},
         128,
         false},
        {"uncompressed one strip", {2100, 2000, 3, 8, 0, COMPRESSION_NONE, Layout::OneStrip}, 255, false},
        {"16-bit one tall strip", {2100, 2000, 3, 16, 0, COMPRESSION_ADOBE_DEFLATE, Layout::OneStrip}, 255, false},
        {"16-bit grey+alpha one tall strip",
         {2100, 2000, 2, 16, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, Layout::OneStrip},
         128,
         false},
        {"16-bit RGBA premultiplied one tall strip",
         {2100, 2000, 4, 16, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_ADOBE_DEFLATE, Layout::OneStrip},
         128,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = writeTiff(c.picture, c.alpha);
        ASSERT_GE(fd, 0);
        const off_t offset = ::lseek(fd, 5, SEEK_SET);
        auto decoded = TiffScaledDecoder::decode(fd, 150, 150);
        EXPECT_EQ(offset, ::lseek(fd, 0, SEEK_CUR)) << "the descriptor's offset is left alone";
        ::close(fd);
        EXPECT_EQ(c.refused, decoded.refusedForSize);
        if (c.refused) {
            EXPECT_FALSE(decoded.bitmap);
            continue;
        }
        ASSERT_TRUE(decoded.bitmap);
        const Bitmap& bitmap = *decoded.bitmap;
        const double scale = std::min(150.0 / c.picture.width, 150.0 / c.picture.height);
        EXPECT_EQ(std::lround(c.picture.width * scale), bitmap.width());
        EXPECT_EQ(std::lround(c.picture.height * scale), bitmap.height());
        for (const int y : {0, bitmap.height() / 2, bitmap.height() - 1}) {
            EXPECT_PRED2(nearColour, expectedColour(c.picture, true, c.alpha), colourAt(bitmap, 1, y)) << y;
            EXPECT_PRED2(nearColour, expectedColour(c.picture, false, c.alpha), colourAt(bitmap, bitmap.width() - 2, y))
                << y;
        }
    }
}

// A file cut short, one whose pixels are damaged, one declaring more pixels than the budget, and a decode
// cancelled before it starts give no picture; only the oversized one is refused for its size.
TEST(TiffScaledDecoder, CutOversizedAndCancelledGiveNothing)
{
    const Picture strips{600, 400, 3, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::Strips};
    // Decodes the file `fd` (closed then) and checks that it gave no picture, refused for its size or not.
    auto expectNothing = [](int fd, bool refusedForSize, const std::atomic<bool>* cancelled = nullptr) {
        auto decoded = TiffScaledDecoder::decode(fd, 150, 150, cancelled);
        ::close(fd);
        EXPECT_FALSE(decoded.bitmap);
        EXPECT_EQ(refusedForSize, decoded.refusedForSize);
    };
    auto sizeOf = [](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? st.st_size : off_t(-1);
    };
    // The directory is at the end: a file cut anywhere loses it, or part of it.
    for (const double part : {0.0, 0.3, 0.6, 0.99}) {
        SCOPED_TRACE(part);
        const int fd = writeTiff(strips, 255);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, std::max<off_t>(8, off_t(double(sizeOf(fd)) * part))));
        expectNothing(fd, false);
    }
    {
        SCOPED_TRACE("damaged");
        // The directory stays, the compressed pixels are zeroed: libtiff's inflate fails on them.
        const int fd = writeTiff(strips, 255);
        ASSERT_GE(fd, 0);
        const std::string zeros(size_t(sizeOf(fd)) / 2, '\0');
        ASSERT_EQ(ssize_t(zeros.size()), ::pwrite(fd, zeros.data(), zeros.size(), 16));
        expectNothing(fd, false);
    }
    {
        SCOPED_TRACE("oversized");
        const int fd = writeTiff({9000, 8000, 3, 8, 0, COMPRESSION_ADOBE_DEFLATE, Layout::OneStrip}, 255, true);
        ASSERT_GE(fd, 0);
        expectNothing(fd, true);
    }
    {
        SCOPED_TRACE("cancelled");
        const int fd = writeTiff(strips, 255);
        ASSERT_GE(fd, 0);
        const std::atomic<bool> cancelled{true};
        expectNothing(fd, false, &cancelled);
    }
}

// Tile sides come from the file: sides whose products overflow 64 bits, or that no band can hold, are
// refused for their size before anything is multiplied or allocated (sides libtiff itself cannot size a
// tile by give no picture either); a small valid tile decodes.
TEST(TiffScaledDecoder, TileSidesFromTheFileAreCheckedBeforeUse)
{
    const struct Case {
        uint32_t tileWidth, tileLength;
        bool decodes, refused;
    } cases[] = {
        {16, 16, true, false},
        {3u << 30, 1u << 30, false, true},
        {1u << 31, 1u << 31, false, true},
        {1u << 20, 1u << 20, false, true},
        {0xFFFFFFF0u, 16, false, false},
        {16, 0xFFFFFFF0u, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tileWidth) + " x " + std::to_string(c.tileLength));
        char path[] = "/tmp/morvelt-tiff-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::unlink(path);
        const std::string bytes = morvelt::testing::tiffWithTile(c.tileWidth, c.tileLength);
        ASSERT_EQ(ssize_t(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        auto decoded = TiffScaledDecoder::decode(fd, 150, 150);
        ::close(fd);
        EXPECT_EQ(c.decodes, decoded.bitmap != nullptr);
        EXPECT_EQ(c.refused, decoded.refusedForSize);
        if (decoded.bitmap) {
            EXPECT_EQ("128 128 128 255", colourAt(*decoded.bitmap, 8, 8));
        }
    }
}
