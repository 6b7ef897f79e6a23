#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace morvelt::testing {

// A w x h picture: its left half red, its right half blue.
inline std::shared_ptr<Bitmap> halvesPicture(int w, int h)
{
    auto bitmap = Bitmap::create(w, h);
    GraphicsContext context(*bitmap);
    context.setFillColor(Color::rgba(1, 0, 0));
    context.fillRect({0, 0, double(w) / 2, double(h)});
    context.setFillColor(Color::rgba(0, 0, 1));
    context.fillRect({double(w) / 2, 0, double(w) / 2, double(h)});
    return bitmap;
}

// JPEG bytes of `bitmap` whose EXIF says "turn 90 degrees clockwise to view" (orientation 6), as a camera
// held upright writes them.
inline std::string jpegTurnedByExif(const Bitmap& bitmap)
{
    std::string jpeg = bitmap.jpegData(0.95).value();
    const unsigned char exif[] = {
        0xFF, 0xE1, 0x00, 34,   'E', 'x', 'i', 'f', 0,    0, // APP1, length 34
        'M',  'M',  0x00, 0x2A, 0,   0,   0,   8, // big-endian TIFF, first IFD at 8
        0,    1, // one entry
        0x01, 0x12, 0x00, 0x03, 0,   0,   0,   1,   0x00, 0x06, 0, 0, // Orientation, SHORT, 1, value 6
        0,    0,    0,    0, // no next IFD
    };
    return jpeg.substr(0, 2) + std::string(reinterpret_cast<const char*>(exif), sizeof exif) + jpeg.substr(2);
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xffffffff;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline std::string bigEndian(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG chunk: its length, type, data and CRC.
inline std::string pngChunk(const std::string& type, const std::string& data)
{
    return bigEndian(uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
}

// `jpeg` with an EXIF segment of `exifBytes` (as a camera's thumbnail and maker notes) after its start
// marker.
inline std::string jpegWithExif(const std::string& jpeg, size_t exifBytes)
{
    const std::string exif = "Exif" + std::string(2, '\0') + std::string(exifBytes, 'x');
    const size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xff) + exif + jpeg.substr(2);
}

// `png` with a text chunk of `textBytes` after its header chunk, as editors leave them.
inline std::string pngWithText(const std::string& png, size_t textBytes)
{
    return png.substr(0, 33) + pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(textBytes, 't')) +
        png.substr(33);
}

// A 24-bit BMP of w x h pixels, bottom-up (or top-down for a negative `storedHeight`, stored as given).
inline std::string bmpPicture(int32_t w, int32_t storedHeight)
{
    const int32_t h = storedHeight < 0 ? -storedHeight : storedHeight;
    const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u, pixels = row * uint32_t(h);
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    return "BM" + le(54 + pixels, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(uint32_t(w), 4) +
        le(uint32_t(storedHeight), 4) + le(1, 2) + le(24, 2) + le(0, 4) + le(pixels, 4) + le(2835, 4) + le(2835, 4) +
        le(0, 4) + le(0, 4) + std::string(pixels, '\x7f');
}

// A PNG that declares side x side pixels and holds almost no data: a header the decoder must refuse
// before it allocates anything.
inline std::string pngDeclaring(uint32_t side)
{
    const std::string ihdr = "IHDR" + bigEndian(side) + bigEndian(side) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string idat = std::string("IDAT\x78\x9c", 6);
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr)) + bigEndian(2) + idat +
        bigEndian(crc32(idat));
}

} // namespace morvelt::testing
