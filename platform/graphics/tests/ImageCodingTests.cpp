#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HostilePictures.h"
#include "platform/graphics/tests/PixelText.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>

using namespace morvelt;
using morvelt::testing::hexAt;
using morvelt::testing::near;

namespace {

std::string writeFile(const std::string& name, const std::string& bytes)
{
    std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Left half red, right half blue.
std::shared_ptr<Bitmap> redBlue(int w, int h)
{
    auto b = Bitmap::create(w, h);
    GraphicsContext c(*b);
    c.fillRect({0, 0, w / 2.0, double(h)}, Color::rgba(1, 0, 0));
    c.fillRect({w / 2.0, 0, w / 2.0, double(h)}, Color::rgba(0, 0, 1));
    return b;
}

// Encodes a 6x4 red picture through gdk-pixbuf's own writer for `type`.
std::string encodedByGdk(const char* type)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 6, 4);
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    g_object_unref(pixbuf);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

// Inserts an EXIF block holding only the Orientation tag after the JPEG's first segment (JFIF).
std::string withExifOrientation(const std::string& jpeg, int orientation)
{
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + // big-endian header, IFD at 8
        std::string("\0\x01", 2) + // one entry
        std::string("\x01\x12\0\x03\0\0\0\x01", 8) + // Orientation, SHORT, count 1
        std::string("\0", 1) + char(orientation) + std::string("\0\0", 2) + std::string("\0\0\0\0", 4); // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    const std::string app1 = std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
    const size_t app0Length = (size_t(uint8_t(jpeg[4])) << 8) | uint8_t(jpeg[5]);
    const size_t insertAt = 4 + app0Length; // SOI (2) + marker (2) + APP0 body
    return jpeg.substr(0, insertAt) + app1 + jpeg.substr(insertAt);
}

void appendBigEndian32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xff);
}

void appendPngChunk(std::string& png, const char* type, const std::string& data)
{
    appendBigEndian32(png, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    appendBigEndian32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A decompression bomb: a small PNG whose header declares a width x height RGB picture, followed by a
// megabyte of zero rows squeezed into about a kilobyte.
std::string pngDeclaring(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    appendPngChunk(png, "IHDR", header);
    const std::string rows(1 << 20, '\0');
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), 9);
    packed.resize(size);
    appendPngChunk(png, "IDAT", packed);
    appendPngChunk(png, "IEND", "");
    return png;
}

// A small real JPEG whose frame header is changed to declare width x height.
std::string jpegDeclaring(uint16_t width, uint16_t height)
{
    std::string jpeg = *redBlue(16, 16)->jpegData(0.8);
    const size_t frame = jpeg.find("\xff\xc0");
    if (frame == std::string::npos) ADD_FAILURE() << "no baseline frame header";
    jpeg[frame + 5] = char(height >> 8), jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8), jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

} // namespace

TEST(ImageCoding, JpegAtQualityNineTenthsRoundTripsTheSizeAndColours)
{
    auto source = redBlue(40, 30);
    auto jpeg = source->jpegData(0.9);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error().message;
    EXPECT_EQ(std::string("\xff\xd8\xff", 3), jpeg->substr(0, 3));
    auto back = Bitmap::decodeData(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(Size(40, 30), back->size());
    EXPECT_TRUE(near(*back, 5, 15, Color::rgba(1, 0, 0), 0.06));
    EXPECT_TRUE(near(*back, 35, 15, Color::rgba(0, 0, 1), 0.06));

    // The quality matters: the lowest makes a smaller file of a detailed picture than the best.
    auto noisy = Bitmap::create(64, 64);
    {
        GraphicsContext c(*noisy);
        for (int i = 0; i < 64; ++i)
            c.fillRect({double(i * 7 % 64), double(i), 3, 1}, Color::rgba((i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0));
    }
    auto low = noisy->jpegData(0.0), high = noisy->jpegData(1.0);
    ASSERT_TRUE(low.ok() && high.ok());
    EXPECT_LT(low->size(), high->size());
}

TEST(ImageCoding, PngDataRoundTripsPixelsWithTransparency)
{
    auto source = Bitmap::create(5, 3);
    {
        GraphicsContext c(*source);
        c.fillRect({0, 0, 2, 3}, Color::rgba(0, 1, 0, 0.5));
    }
    auto png = source->pngData();
    ASSERT_TRUE(png.ok());
    auto back = Bitmap::decodeData(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(Size(5, 3), back->size());
    EXPECT_EQ("00ff0080", hexAt(*back, 1, 1));
    EXPECT_EQ("clear", hexAt(*back, 4, 1));
}

TEST(ImageCoding, DecodesEveryImageTypeByContentWhateverItsName)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string xbm = "#define t_width 8\n#define t_height 2\nstatic unsigned char t_bits[] = {\n"
                            "0xff, 0x00 };\n";
    std::string cursor = encodedByGdk("ico");
    cursor[2] = 2; // the same picture as a cursor (type 2; the hot spot takes the planes and depth fields)
    const std::vector<Case> cases{
        {"a.png", *redBlue(6, 4)->pngData()},
        {"a.jpg", *redBlue(6, 4)->jpegData(1)},
        {"a.jpeg", *redBlue(6, 4)->jpegData(1)},
        {"a.bmp", encodedByGdk("bmp")},
        {"a.bmpf", encodedByGdk("bmp")},
        {"a.tiff", encodedByGdk("tiff")},
        {"a.tif", encodedByGdk("tiff")},
        {"a.ico", encodedByGdk("ico")},
        {"a.cur", cursor},
        {"a.xbm", xbm},
        {"misnamed.png", *redBlue(6, 4)->jpegData(1)},
    };
    for (const Case& c : cases) {
        auto bitmap = Bitmap::decodeFile(writeFile(c.name, c.bytes));
        ASSERT_TRUE(bitmap) << c.name;
        EXPECT_EQ(std::string(c.name) == "a.xbm" ? Size(8, 2) : Size(6, 4), bitmap->size()) << c.name;
        EXPECT_EQ(1, bitmap->pixel(0, 0).a) << c.name;
        EXPECT_TRUE(Bitmap::decodeData(c.bytes)) << c.name << " from memory";
    }
}

TEST(ImageCoding, UndecodableFilesAnswerNone)
{
    const std::string png = *redBlue(6, 4)->pngData();
    const std::vector<std::pair<const char*, std::string>> cases{
        {"text.png", "this is text, not a picture"},
        {"empty.png", ""},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"header-only.jpg", "\xff\xd8\xff"},
        {"vector.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"},
        {"animation.png", std::string("GIF89a\x01\0\x01\0\0\0\0;", 13)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(nullptr, Bitmap::decodeFile(writeFile(name, bytes))) << name;
        EXPECT_EQ(nullptr, Bitmap::decodeData(bytes)) << name;
    }
    EXPECT_EQ(nullptr, Bitmap::decodeFile(::testing::TempDir() + "/missing.png"));
}

TEST(ImageCoding, ExifRotatedPhotoDecodesUpright)
{
    // Stored 16 wide and 8 high, red on the left; Orientation 6 means "turn a quarter clockwise to view".
    auto stored = redBlue(16, 8)->jpegData(1);
    ASSERT_TRUE(stored.ok());
    auto photo = Bitmap::decodeData(withExifOrientation(*stored, 6));
    ASSERT_TRUE(photo);
    EXPECT_EQ(Size(8, 16), photo->size());
    EXPECT_TRUE(near(*photo, 4, 2, Color::rgba(1, 0, 0), 0.1)) << "the left side is now on top";
    EXPECT_TRUE(near(*photo, 4, 13, Color::rgba(0, 0, 1), 0.1));
    // Without the tag the same picture stays as stored.
    EXPECT_EQ(Size(16, 8), Bitmap::decodeData(*stored)->size());
}

TEST(ImageCoding, ThumbnailCoversTheSquareInsideATransparentBorder)
{
    // A 300 x 200 picture in three upright stripes: red, green, blue.
    auto picture = Bitmap::create(300, 200);
    {
        GraphicsContext c(*picture);
        c.fillRect({0, 0, 100, 200}, Color::rgba(1, 0, 0));
        c.fillRect({100, 0, 100, 200}, Color::rgba(0, 1, 0));
        c.fillRect({200, 0, 100, 200}, Color::rgba(0, 0, 1));
    }
    auto thumb = picture->thumbnail(100, 2, 0);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(Size(104, 104), thumb->size());
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {103, 103}, {52, 0}, {0, 52}, {103, 52}})
        EXPECT_EQ("clear", hexAt(*thumb, x, y)) << x << "," << y;
    // Scaled to 150 x 100 and its middle 100 cut out: a sixth of the red and the blue remain.
    EXPECT_EQ("ff0000ff", hexAt(*thumb, 3, 52));
    EXPECT_EQ("00ff00ff", hexAt(*thumb, 52, 52));
    EXPECT_EQ("0000ffff", hexAt(*thumb, 100, 52));
    EXPECT_EQ("00ff00ff", hexAt(*thumb, 30, 52)) << "green starts a sixth of the way in";
    EXPECT_EQ("ff0000ff", hexAt(*thumb, 2, 2)) << "square corners with radius 0";

    auto rounded = picture->thumbnail(60, 0, 12, InterpolationQuality::High);
    EXPECT_EQ(Size(60, 60), rounded->size());
    EXPECT_EQ("clear", hexAt(*rounded, 0, 0));
    EXPECT_EQ("clear", hexAt(*rounded, 59, 59));
    EXPECT_EQ(1, rounded->pixel(30, 30).a);
    EXPECT_EQ(1, rounded->pixel(30, 0).a);
}

// A picture declaring more pixels than the budget, or a side no surface can hold, is refused from its
// header: the loader never allocates its pixels.
TEST(ImageDecoding, PicturesOverThePixelBudgetAreRefusedFromTheHeader)
{
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
        bool overBudget; // else only too wide for a surface at full size
    } bombs[] = {
        {"PNG of 100 MP", pngDeclaring(10000, 10000), 10000, 10000, true},
        {"PNG of 2 GP", pngDeclaring(46000, 46000), 46000, 46000, true},
        {"JPEG of 81 MP", jpegDeclaring(9000, 9000), 9000, 9000, true},
        {"PNG wider than a surface", pngDeclaring(40000, 2), 40000, 2, false},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        EXPECT_LT(bomb.bytes.size(), 4096u);
        ImageDecoder decoder;
        EXPECT_FALSE(decoder.write(bomb.bytes.data(), bomb.bytes.size()));
        EXPECT_EQ(nullptr, decoder.finish());
        EXPECT_EQ(bomb.width, decoder.declaredWidth());
        EXPECT_EQ(bomb.height, decoder.declaredHeight());
        EXPECT_TRUE(decoder.refusedForSize());
        EXPECT_FALSE(decoder.allocatedPixels());
        if (bomb.overBudget) {
            EXPECT_EQ(nullptr, Bitmap::decodeData(bomb.bytes, 104)) << "also when asked for a small copy";
        }
        EXPECT_EQ(nullptr, Bitmap::decodeFile(writeFile("bomb", bomb.bytes)));
    }
    // Within the budget the same decoder allocates and decodes.
    const std::string png = *redBlue(40, 30)->pngData();
    ImageDecoder decoder;
    EXPECT_TRUE(decoder.write(png.data(), png.size()));
    EXPECT_TRUE(decoder.finish());
    EXPECT_TRUE(decoder.allocatedPixels());
    EXPECT_FALSE(decoder.refusedForSize());
}

// The BMP and icon loaders size a buffer from a header field before any picture size is known (found by
// fuzzing: 134 bytes of BMP made the loader ask for 2 GB). Such headers are refused before the loader
// sees a byte; the same files with sound fields still decode, whole and fed one byte at a time.
TEST(ImageDecoding, HeadersThatSizeTheLoadersBufferAreJudgedFirst)
{
    auto withLe32 = [](std::string bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) bytes[at + i] = char(value >> (8 * i));
        return bytes;
    };
    const std::string bmp = encodedByGdk("bmp"), ico = encodedByGdk("ico");
    enum Answer { Decodes, Refused, Undecodable }; // Refused: by the first write, before the loader
    const struct {
        const char* name;
        std::string bytes;
        Answer answer;
    } cases[] = {
        {"BMP", bmp, Decodes},
        {"BMP with a 2 GB info header", withLe32(bmp, 14, 0x7ff00000), Refused},
        {"BMP with an unknown info header size", withLe32(bmp, 14, 41), Refused},
        {"BMP whose pixels start 2 GB in", withLe32(bmp, 10, 0x72000036), Refused},
        {"BMP with a palette of 2.9 G colours", withLe32(bmp, 46, 0xabababab), Refused},
        {"BMP cut before its colour count", bmp.substr(0, 49), Undecodable},
        {"BMP cut before its info header size", bmp.substr(0, 17), Undecodable},
        {"icon", ico, Decodes},
        {"icon whose picture starts 2 GB in", withLe32(ico, 18, 0x7ff00000), Undecodable},
        {"icon whose picture has a palette of 1.2 G colours", withLe32(ico, 22 + 32, 0x496f6f00), Undecodable},
        {"icon whose picture header is blank", withLe32(ico, 22, 0), Undecodable},
        {"icon whose picture is 4096 pixels wide", withLe32(ico, 22 + 4, 4096), Undecodable},
        {"icon cut inside its directory", ico.substr(0, 20), Undecodable},
        {"icon cut inside its picture", ico.substr(0, 40), Undecodable},
        {"icon cut before its picture count", ico.substr(0, 4), Undecodable},
        {"XBM", "#define t_width 6\n#define t_height 4\nstatic unsigned char t_bits[] = {\n0x0f, 0xf0, 0x0f, 0xf0 };\n",
         Decodes},
        {"XBM 1222222222222 pixels wide",
         "#define t_width 1222222222222\n#define t_height 4\nstatic unsigned char t_bits[] = {\n0x0f };\n",
         Undecodable},
        {"XBM defining its width twice, once 1222222222222",
         "#define t_width 1222222222222\n#define t_width 6\n#define t_height 4\nstatic unsigned char t_bits[] = "
         "{\n0x0f, 0xf0, 0x0f, 0xf0 };\n",
         Undecodable},
        {"XBM without a height", "#define t_width 6\nstatic unsigned char t_bits[] = {\n0x0f, 0xf0, 0x0f, 0xf0 };\n",
         Undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDecoder whole;
        EXPECT_EQ(c.answer != Refused, whole.write(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(c.answer == Decodes, whole.finish() != nullptr);
        ImageDecoder bytewise;
        for (char byte : c.bytes) bytewise.write(&byte, 1);
        auto bitmap = bytewise.finish();
        EXPECT_EQ(c.answer == Decodes, bitmap != nullptr);
        if (bitmap) {
            EXPECT_EQ(Size(6, 4), bitmap->size());
        }
    }
}

// A BMP whose plain rows need more bytes than its file holds is refused from its header when the file's
// size is told, before the loader allocates the pixels (a 100-byte file claiming 6 x 8,388,612 pixels
// made it allocate 190 MB); a whole file decodes, also without the padding of its last row.
TEST(ImageDecoding, ABmpClaimingMorePixelsThanItsFileHoldsIsRefused)
{
    const std::string bmp = encodedByGdk("bmp"); // 6 x 4, rows of 18 bytes padded to 20
    std::string withRedMaskOnly = morvelt::testing::bmpClaiming(6, 8388612, 100, 16);
    withRedMaskOnly[30] = 3; // bit fields: red 0x0300 (from byte 54), green and blue none
    withRedMaskOnly[54] = 0, withRedMaskOnly[55] = 3, withRedMaskOnly[56] = withRedMaskOnly[57] = 0;
    std::fill(withRedMaskOnly.begin() + 58, withRedMaskOnly.begin() + 66, '\0');
    const struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"whole", bmp, true},
        {"without its last row's padding", bmp.substr(0, bmp.size() - 2), true},
        {"cut inside its last row", bmp.substr(0, bmp.size() - 3), false},
        {"100 bytes claiming 6 x 8,388,612 pixels", morvelt::testing::bmpClaiming(6, 8388612, 100), false},
        {"32-bit, 100 bytes claiming 6 x 8,388,612 pixels", morvelt::testing::bmpClaiming(6, 8388612, 100, 32), false},
        {"16-bit with a red mask only, 100 bytes claiming 6 x 8,388,612 pixels", withRedMaskOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDecoder decoder(1004); // fitted, as the preview asks: 6 x 8,388,612 would show as 1 x 1004
        decoder.setSourceSize(c.bytes.size());
        EXPECT_EQ(c.decodes, decoder.write(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(c.decodes, decoder.finish() != nullptr);
        EXPECT_EQ(c.decodes, decoder.allocatedPixels());
    }
}

// The answer does not depend on how the file is cut into writes: a damaged PNG (found by fuzzing) that
// libpng's progressive reader decoded when it came in one write failed when it came in pieces.
TEST(ImageDecoding, TheAnswerDoesNotDependOnHowTheFileIsCut)
{
    const std::string damaged(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x06\x00\x00\x00\x04"
        "\x08\x06\x00\x00\x00\xad\x04\x4e\x43\x00\x00\x00\x04\x73\x42\x49\x54\x08\x08\x08\x00\x08\x08\x7c"
        "\x88\x64\x00\x00\x15\x49\x44\x41\x54\x08\x99\x63\x33\x68\x38\xf0\x9f\x01\x0b\x00\x10\x00\x00\x00"
        "\x00\x00\x00\xe4\x02\x77\xe6\x41\x6b\x89\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        94);
    std::vector<bool> answers;
    for (const size_t piece : {damaged.size(), size_t(7), size_t(1)}) {
        ImageDecoder decoder;
        for (size_t at = 0; at < damaged.size(); at += piece)
            decoder.write(damaged.data() + at, std::min(piece, damaged.size() - at));
        answers.push_back(decoder.finish() != nullptr);
    }
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0], answers[2]);
}

// Asked for at most N pixels on the longer side, JPEG and PNG come out that size with their aspect ratio
// and their picture; a smaller picture keeps its own size.
TEST(ImageDecoding, AtMostNPixelsOnTheLongerSideKeepsTheAspectRatio)
{
    const struct {
        int width, height, maxSide;
        Size expected;
    } cases[] = {
        {600, 400, 104, {104, 69}}, // 69.33
        {400, 600, 104, {69, 104}}, {1000, 10, 100, {100, 1}},   {640, 480, 1024, {640, 480}},
        {640, 480, 0, {640, 480}},  {640, 480, 640, {640, 480}},
    };
    for (const auto& c : cases) {
        auto source = redBlue(c.width, c.height);
        for (const char* type : {"png", "jpeg"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                         " at most " + std::to_string(c.maxSide));
            const std::string bytes = std::string(type) == "png" ? *source->pngData() : *source->jpegData(0.9);
            auto bitmap = Bitmap::decodeData(bytes, c.maxSide);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(c.expected, bitmap->size());
            const int w = bitmap->width(), h = bitmap->height();
            EXPECT_TRUE(near(*bitmap, w / 4, h / 2, Color::rgba(1, 0, 0), 0.1)) << "red on the left";
            EXPECT_TRUE(near(*bitmap, w * 3 / 4, h / 2, Color::rgba(0, 0, 1), 0.1)) << "blue on the right";
            EXPECT_EQ(c.expected,
                      Bitmap::decodeFile(writeFile(std::string("small.") + type, bytes), c.maxSide)->size());
        }
    }
    // The limit applies to the picture as seen: a photo turned by its EXIF orientation stays upright.
    auto turned = Bitmap::decodeData(withExifOrientation(*redBlue(160, 80)->jpegData(1), 6), 40);
    ASSERT_TRUE(turned);
    EXPECT_EQ(Size(20, 40), turned->size());
    EXPECT_TRUE(near(*turned, 10, 5, Color::rgba(1, 0, 0), 0.15)) << "the left side is now on top";
}
