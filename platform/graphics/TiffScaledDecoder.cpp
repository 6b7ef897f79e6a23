#include "platform/graphics/TiffScaledDecoder.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BoxFilter.h"
#include "platform/graphics/ImageDecoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvelt {

namespace {

// The file as libtiff reads it: pread at a position of our own, never mapped.
struct Source {
    int fd;
    uint64_t size;
    uint64_t position = 0;
    const std::atomic<bool>* cancelled;
};

tmsize_t readSource(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<Source*>(handle);
    if (source->cancelled && source->cancelled->load()) return -1;
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(source->fd, static_cast<char*>(buffer) + done, size_t(size - done),
                                  off_t(source->position + uint64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    source->position += uint64_t(done);
    return done;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekSource(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    const uint64_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->size : 0;
    source->position = base + offset;
    return source->position;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOfSource(thandle_t handle)
{
    return static_cast<Source*>(handle)->size;
}

int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff's complaints about odd files are not ours to print.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Rows a plain layout gives as they are: 8- or 16-bit grey or colour, with or without alpha, samples
// together. libtiff hands 16-bit samples over in the machine's byte order.
bool readableRowByRow(TIFF* tiff, uint16_t& samples, uint16_t& bits, bool& premultiplied)
{
    uint16_t planar = 0, photometric = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    premultiplied = extraCount == 1 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG) return false;
    if (photometric == PHOTOMETRIC_MINISBLACK) return samples == 1 || (samples == 2 && extraCount == 1);
    if (photometric == PHOTOMETRIC_RGB) return samples == 3 || (samples == 4 && extraCount == 1);
    return false;
}

// The top 8 bits of sample `i` of a row of 8- or 16-bit samples.
unsigned char sampleAt(const unsigned char* row, int64_t i, uint16_t bits)
{
    if (bits == 8) return row[i];
    uint16_t value;
    std::memcpy(&value, row + i * 2, 2);
    return static_cast<unsigned char>(value >> 8);
}

} // namespace

TiffScaledDecoder::Decoded TiffScaledDecoder::decode(int fd, int64_t boxWidth, int64_t boxHeight,
                                                     const std::atomic<bool>* cancelled)
{
    Decoded decoded;
    struct stat st;
    if (::fstat(fd, &st) != 0) return decoded;
    Source source{fd, uint64_t(st.st_size), 0, cancelled};
    std::vector<unsigned char> rawTile; // libtiff's buffer for an uncompressed tile, outliving the TIFF
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return decoded;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, largestAllocation);
    // "m": never mapped, so that only what is read is held.
    std::unique_ptr<TIFF, Closer> tiff(TIFFClientOpenExt("picture", "rm", &source, readSource, writeNothing, seekSource,
                                                         closeNothing, sizeOfSource, mapNothing, unmapNothing,
                                                         options));
    TIFFOpenOptionsFree(options);
    if (!tiff) return decoded;
    TIFF* t = tiff.get();

    uint32_t width = 0, height = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) return decoded;
    if (width == 0 || height == 0) return decoded;
    const int64_t w = width, h = height;
    if (w * h > ImageDecoder::pixelBudget) {
        decoded.refusedForSize = true;
        return decoded;
    }
    const auto stopped = [cancelled] { return cancelled && cancelled->load(); };
    BoxFilter filter(w, h, boxWidth, boxHeight, BoxFilter::Order::TopDown);
    // libtiff's RGBA rows (a damaged strip or tile stops the decode): R, G, B, A bytes, each band bottom
    // row first. Colour with unassociated alpha comes premultiplied, grey with alpha as it is stored.
    uint16_t photometric = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool greyWithStraightAlpha =
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && extraCount == 1 && extra &&
        extra[0] == EXTRASAMPLE_UNASSALPHA;
    const auto bandAlpha = greyWithStraightAlpha ? BoxFilter::Alpha::Straight : BoxFilter::Alpha::Premultiplied;
    const auto addBand = [&](const uint32_t* band, int64_t y0, int64_t rows, int64_t stride) {
        for (int64_t r = 0; r < rows; ++r)
            filter.addRow(reinterpret_cast<const unsigned char*>(band + (rows - 1 - r) * stride), y0 + r, 0, 1, w,
                          bandAlpha);
    };

    if (TIFFIsTiled(t)) {
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength);
        if (tileWidth == 0 || tileLength == 0) return decoded;
        // The sides come from the file: each is bounded before they are multiplied. A band of tiles
        // (the picture's width rounded up to whole tiles) and one tile as RGBA fit in two bands' bytes.
        constexpr int64_t pixelsAllowed = bandBytes * 2 / 4;
        const int64_t across = (w + tileWidth - 1) / tileWidth * int64_t(tileWidth); // below 2^34
        if (tileLength > pixelsAllowed || across > pixelsAllowed / tileLength ||
            int64_t(tileWidth) > pixelsAllowed / tileLength ||
            across * tileLength + int64_t(tileWidth) * tileLength > pixelsAllowed) {
            decoded.refusedForSize = true;
            return decoded;
        }
        // Unmapped, libtiff rounds its buffer for a raw tile up to whole KiB and then takes an
        // uncompressed tile of another size for a damaged one: it is given a buffer of the tile's size.
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        const tmsize_t tileBytes = TIFFTileSize(t);
        if (tileBytes <= 0) return decoded;
        if (tileBytes > largestAllocation) {
            decoded.refusedForSize = true;
            return decoded;
        }
        if (compression == COMPRESSION_NONE) {
            rawTile.resize(size_t(tileBytes));
            if (!TIFFReadBufferSetup(t, rawTile.data(), tileBytes)) return decoded;
        }
        std::vector<uint32_t> tile(size_t(tileWidth) * tileLength), band(size_t(across) * tileLength);
        for (int64_t y0 = 0; y0 < h; y0 += tileLength) {
            const int64_t rows = std::min<int64_t>(tileLength, h - y0);
            for (int64_t x0 = 0; x0 < w; x0 += tileWidth) {
                if (stopped() || !TIFFReadRGBATileExt(t, uint32_t(x0), uint32_t(y0), tile.data(), 1)) return decoded;
                // The tile's rows bottom first, whole tiles even at the picture's edge; the band's bottom first too.
                for (int64_t r = 0; r < rows; ++r)
                    std::copy_n(tile.data() + (tileLength - rows + r) * tileWidth, tileWidth,
                                band.data() + r * across + x0);
            }
            addBand(band.data(), y0, rows, across);
        }
        decoded.bitmap = filter.finish();
        return decoded;
    }

    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const int64_t stripRows = std::clamp<int64_t>(rowsPerStrip, 1, h);
    if (w * stripRows * 4 <= bandBytes) {
        std::vector<uint32_t> band(size_t(w * stripRows));
        for (int64_t y0 = 0; y0 < h; y0 += stripRows) {
            if (stopped() || !TIFFReadRGBAStripExt(t, uint32_t(y0), band.data(), 1)) return decoded;
            addBand(band.data(), y0, std::min(stripRows, h - y0), w);
        }
        decoded.bitmap = filter.finish();
        return decoded;
    }

    // A tall strip: a row at a time, where the layout allows.
    uint16_t samples = 0, bits = 0;
    bool premultiplied = false;
    if (!readableRowByRow(t, samples, bits, premultiplied)) {
        decoded.refusedForSize = true;
        return decoded;
    }
    const tmsize_t rowBytes = TIFFScanlineSize(t);
    if (rowBytes <= 0 || rowBytes > largestAllocation || uint64_t(rowBytes) < uint64_t(w) * samples * (bits / 8))
        return decoded;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes)), rgba(size_t(w) * 4);
    for (int64_t y = 0; y < h; ++y) {
        if (stopped() || TIFFReadScanline(t, row.data(), uint32_t(y), 0) < 0) return decoded;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t first = x * samples;
            const auto sample = [&](int i) { return sampleAt(row.data(), first + i, bits); };
            unsigned char* q = rgba.data() + x * 4;
            const bool grey = samples <= 2;
            q[0] = sample(0);
            q[1] = grey ? q[0] : sample(1);
            q[2] = grey ? q[0] : sample(2);
            q[3] = samples == 2 ? sample(1) : samples == 4 ? sample(3) : 255;
        }
        filter.addRow(rgba.data(), y, 0, 1, w,
                      premultiplied ? BoxFilter::Alpha::Premultiplied : BoxFilter::Alpha::Straight);
    }
    decoded.bitmap = filter.finish();
    return decoded;
}

} // namespace morvelt
