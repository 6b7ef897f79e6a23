#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PngScaledDecoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace morvelt;

namespace {

// A w x h PNG of one colour type, every pixel `rgba` (a grey type takes the red; 16-bit samples repeat
// the byte), written by libpng; with `right`, an RGB picture whose right half is that colour.
std::string uniformPng(int w, int h, int colorType, int depth, const unsigned char rgba[4], bool interlaced,
                       const unsigned char* right = nullptr)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color colour{rgba[0], rgba[1], rgba[2]};
        png_set_PLTE(png, info, &colour, 1);
        png_byte alpha = rgba[3];
        png_set_tRNS(png, info, &alpha, 1, nullptr);
    }
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
        : colorType == PNG_COLOR_TYPE_RGB                      ? 3
        : colorType == PNG_COLOR_TYPE_GRAY_ALPHA               ? 2
                                                               : 1;
    std::vector<unsigned char> pixel;
    if (colorType == PNG_COLOR_TYPE_PALETTE) pixel = {0};
    else if (colorType == PNG_COLOR_TYPE_GRAY) pixel = {rgba[0]};
    else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) pixel = {rgba[0], rgba[3]};
    else pixel.assign(rgba, rgba + channels);
    std::vector<unsigned char> row;
    for (int x = 0; x < w; ++x)
        for (size_t i = 0; i < pixel.size(); ++i)
            for (int b = 0; b < depth / 8; ++b) row.push_back(right && x >= w / 2 ? right[i] : pixel[i]);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::shared_ptr<Bitmap> decodeInPieces(const std::string& bytes, int boxWidth, int boxHeight, size_t piece,
                                       bool* refused = nullptr)
{
    PngScaledDecoder decoder(boxWidth, boxHeight);
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += piece)
        ok = decoder.write(bytes.data() + at, std::min(piece, bytes.size() - at));
    if (refused) *refused = decoder.refusedForSize();
    return ok ? decoder.finish() : nullptr;
}

std::string str(const Color& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f", c.r * 255, c.g * 255, c.b * 255, c.a * 255);
    return text;
}

} // namespace

// Every colour type and depth, plain or interlaced, fed in pieces of any size, comes out fitted into the
// box with the picture's colour in every pixel (transparency kept).
TEST(PngScaledDecoder, EveryTypeFittedIntoTheBox)
{
    const unsigned char colour[4] = {200, 100, 50, 255}, translucent[4] = {200, 100, 50, 128};
    const struct {
        const char* name;
        int type, depth;
        const unsigned char* rgba;
    } cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8, colour},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, colour},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, translucent},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, colour},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, translucent},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, translucent},
    };
    for (const auto& c : cases)
        for (bool interlaced : {false, true})
            for (size_t piece : {size_t(7), size_t(65536)}) {
                SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : "") + " pieces of " +
                             std::to_string(piece));
                const std::string png = uniformPng(301, 203, c.type, c.depth, c.rgba, interlaced);
                auto bitmap = decodeInPieces(png, 100, 100, piece);
                ASSERT_TRUE(bitmap);
                EXPECT_EQ(100, bitmap->width());
                EXPECT_EQ(67, bitmap->height());
                for (auto [x, y] : {std::pair{0, 0}, {99, 66}, {50, 33}}) {
                    // Premultiplied storage may move a translucent colour by a step.
                    const Color pixel = bitmap->pixel(x, y);
                    const double expected[4] = {
                        double(c.rgba[0]),
                        c.type == PNG_COLOR_TYPE_GRAY || c.type == PNG_COLOR_TYPE_GRAY_ALPHA ? double(c.rgba[0])
                                                                                             : c.rgba[1],
                        c.type == PNG_COLOR_TYPE_GRAY || c.type == PNG_COLOR_TYPE_GRAY_ALPHA ? double(c.rgba[0])
                                                                                             : c.rgba[2],
                        double(c.rgba[3])};
                    EXPECT_NEAR(expected[0], pixel.r * 255, 2) << str(pixel);
                    EXPECT_NEAR(expected[1], pixel.g * 255, 2) << str(pixel);
                    EXPECT_NEAR(expected[2], pixel.b * 255, 2) << str(pixel);
                    EXPECT_NEAR(expected[3], pixel.a * 255, 0.5) << str(pixel);
                }
            }
}

// The halves picture comes out the same from a plain and an interlaced file (every source pixel lands
// in the same sum): red left, blue right, a mix in the column that straddles both; a picture smaller than
// the box is not enlarged.
TEST(PngScaledDecoder, InterlacedAndPlainAgree)
{
    const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    auto plain = decodeInPieces(uniformPng(301, 203, PNG_COLOR_TYPE_RGB, 8, red, false, blue), 100, 100, 4096);
    auto interlaced = decodeInPieces(uniformPng(301, 203, PNG_COLOR_TYPE_RGB, 8, red, true, blue), 100, 100, 4096);
    ASSERT_TRUE(plain && interlaced);
    ASSERT_EQ(100, plain->width());
    ASSERT_EQ(67, plain->height());
    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(str(plain->pixel(x, y)), str(interlaced->pixel(x, y))) << x << "," << y;
    EXPECT_EQ("255 0 0 255", str(plain->pixel(10, 30)));
    EXPECT_EQ("0 0 255 255", str(plain->pixel(90, 30)));
    const Color middle = plain->pixel(49, 30);
    EXPECT_GT(middle.r, 0);
    EXPECT_GT(middle.b, 0);

    auto small = decodeInPieces(uniformPng(40, 30, PNG_COLOR_TYPE_RGB, 8, red, true), 400, 400, 4096);
    ASSERT_TRUE(small);
    EXPECT_EQ(40, small->width());
    EXPECT_EQ(30, small->height());
}

// A header beyond the pixel budget is refused before anything is inflated; a cut file gives nothing.
TEST(PngScaledDecoder, RefusesHugeHeadersAndCutFiles)
{
    const unsigned char colour[4] = {1, 2, 3, 255};
    std::string huge = uniformPng(16, 16, PNG_COLOR_TYPE_RGB, 8, colour, false);
    // IHDR width and height (bytes 16..23) made 9,000 x 9,000 (81 MP), with the chunk's CRC left wrong:
    // the size is judged before the CRC would be.
    for (int i : {16, 20}) {
        huge[size_t(i)] = 0;
        huge[size_t(i) + 1] = 0;
        huge[size_t(i) + 2] = char(9000 >> 8);
        huge[size_t(i) + 3] = char(9000 & 0xFF);
    }
    png_uint_32 crc = png_uint_32(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
    for (int b = 0; b < 4; ++b) huge[size_t(29 + b)] = char(crc >> (24 - 8 * b));
    bool refused = false;
    EXPECT_FALSE(decodeInPieces(huge, 100, 100, 65536, &refused));
    EXPECT_TRUE(refused);

    const std::string png = uniformPng(300, 200, PNG_COLOR_TYPE_RGB, 8, colour, false);
    refused = true;
    EXPECT_FALSE(decodeInPieces(png.substr(0, png.size() / 2), 100, 100, 4096, &refused));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(decodeInPieces("not a png at all, just text", 100, 100, 4096));
}
