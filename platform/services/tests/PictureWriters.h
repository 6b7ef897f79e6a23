/*
 * Each writer builds one halves row with halvesRow and sends that same row for every row of the
 * picture, so memory holds only one row (or one tile for TIFF tiles), whatever the height. JPEG,
 * PNG and BMP write through a stdio FILE, and TIFF through libtiff's own open. A writer returns
 * false when the file cannot be opened. JPEG, PNG and BMP also return false when closing it fails.
 * TIFF returns false when a write fails, and PNG when libpng reports an error.
 */
#pragma once

// Real picture files of any size for the preview's tests, written row by row by the formats' own
// libraries (libjpeg, libpng, libtiff) or by hand (BMP), so that big pictures never exist whole here.
// Every picture is halves: its left half red, its right half blue.

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvelt::testing {

// One row of a w-pixel halves picture, `channels` (3 or 4) bytes a pixel.
inline std::vector<unsigned char> halvesRow(int w, int channels)
{
    // Zero-filled, so green, and blue on the left, stay 0. For w = 5, w / 2 is 2: pixels 0 and 1
    // are red and pixels 2 to 4 are blue, so an odd width gives blue the extra pixel.
    std::vector<unsigned char> row(size_t(w) * size_t(channels), 0);
    for (int x = 0; x < w; ++x) {
        unsigned char* p = row.data() + size_t(x) * size_t(channels);
        if (x < w / 2) p[0] = 255;
        else p[2] = 255;
        if (channels == 4) p[3] = 255;
    }
    return row;
}

// Baseline420 keeps libjpeg's default sequential 4:2:0 coding. Both Progressive kinds add a
// progressive scan script, and Progressive444 also drops chroma subsampling.
enum class JpegKind { Baseline420, Progressive420, Progressive444 };

inline bool writeJpegFile(const std::string& path, int w, int h, JpegKind kind)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that field and input_components must be set
    // before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (kind == JpegKind::Progressive444) {
        // The defaults give component 0 (luma) factors of 2 x 2 and chroma 1 x 1. Setting luma to
        // 1 x 1 makes every component full resolution, which is 4:4:4.
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (kind != JpegKind::Baseline420) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    auto row = halvesRow(w, 3);
    for (int y = 0; y < h; ++y) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

inline bool writePngFile(const std::string& path, int w, int h, bool interlaced)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps here on any error after this point, so the structs are freed and the file is
    // closed before reporting failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The result is 7 for Adam7 and 1 otherwise. libpng takes each full row once per pass and
    // picks out that pass's pixels itself, so h rows go out 7 times for an interlaced picture.
    const int passes = png_set_interlace_handling(png);
    auto row = halvesRow(w, 3);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

// How a TIFF's pixels are laid out: strips of 64 rows, one strip of every row, or square tiles (256 x 256
// unless told).
enum class TiffLayout { Strips, OneStrip, Tiles };

// Deflate-compressed (or plain) RGB of 8 or 16 bits a sample; libtiff puts the directory after the
// pixels, at the file's end.
inline bool writeTiffFile(const std::string& path, int w, int h, bool compressed = true,
                          TiffLayout layout = TiffLayout::Strips, int bits = 8, int tileSide = 256)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compressed ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (compressed) TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    auto row = halvesRow(w, 3);
    if (bits == 16) { // each sample twice, in the machine's byte order, as libtiff takes it
        std::vector<unsigned char> wide;
        for (unsigned char v : row) {
            // The 8-bit value is repeated into both bytes, so 255 becomes 0xFFFF and 0 stays 0.
            const uint16_t sample = uint16_t(v << 8 | v);
            wide.insert(wide.end(), reinterpret_cast<const unsigned char*>(&sample),
                        reinterpret_cast<const unsigned char*>(&sample) + 2);
        }
        row = wide;
    }
    // Bytes per pixel: 3 for 8-bit samples and 6 for 16-bit ones.
    const int pixel = 3 * bits / 8;
    bool ok = true;
    if (layout == TiffLayout::Tiles) {
        const int side = tileSide;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(side));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(side));
        std::vector<unsigned char> tile(size_t(side) * side * pixel);
        for (int y = 0; y < h && ok; y += side)
            for (int x = 0; x < w && ok; x += side) {
                // Every row of a tile copies the same slice of the picture row, starting at column
                // x. Bytes past the picture's width are zero. For w = 1000 and side 256, the tile
                // at x = 768 holds 232 pixels of picture and 24 of padding. Tiles past the bottom
                // edge are written at full size too.
                for (int r = 0; r < side; ++r)
                    for (int c = 0; c < side * pixel; ++c)
                        tile[size_t(r) * side * pixel + size_t(c)] =
                            x * pixel + c < w * pixel ? row[size_t(x * pixel + c)] : 0;
                ok = TIFFWriteTile(tiff, tile.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
            }
    } else {
        // Strips hold 64 rows, or with OneStrip all h rows in a single strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout == TiffLayout::OneStrip ? uint32_t(h) : 64u);
        // The loop stops at the first failed scanline, but TIFFClose still runs and flushes what
        // was written.
        for (int y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

// 24-bit, bottom-up, uncompressed.
inline bool writeBmpFile(const std::string& path, int w, int h)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    // BMP rows are padded to a multiple of 4 bytes: w = 301 gives 903 + 3 = 906, masked down to
    // 904.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u, pixels = stride * uint32_t(h);
    // Appends the low n bytes of v, least significant first.
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    std::string header = "BM";
    // The file size is the 14-byte file header plus the 40-byte info header, plus the pixels. That
    // same 54 is the pixel offset written two fields later.
    le(header, 54 + pixels, 4);
    le(header, 0, 4);
    le(header, 54, 4);
    le(header, 40, 4);
    le(header, uint32_t(w), 4);
    // A positive height means rows are stored bottom-up. Since every row is identical, the order
    // of the writes does not matter.
    le(header, uint32_t(h), 4);
    le(header, 1, 2);
    le(header, 24, 2);
    // Six zero fields: no compression, image size, both resolutions, and both palette counts.
    for (int i = 0; i < 6; ++i) le(header, 0, 4);
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<unsigned char> row(stride, 0);
    for (int x = 0; x < w; ++x) row[size_t(x) * 3 + (x < w / 2 ? 2 : 0)] = 255; // BGR
    for (int y = 0; y < h; ++y) std::fwrite(row.data(), 1, row.size(), out);
    return std::fclose(out) == 0;
}

} // namespace morvelt::testing
