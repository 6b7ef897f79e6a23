#include "platform/graphics/ImageDecoder.h"

#include "platform/foundation/LittleEndian.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpHeader.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace morvelt {

namespace {

// Copies a GdkPixbuf (RGB or RGBA, not premultiplied) into a premultiplied ARGB32 surface.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guchar* s = src + size_t(y) * srcStride;
        auto* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
        for (int x = 0; x < w; ++x, s += channels) {
            uint32_t a = channels == 4 ? s[3] : 255;
            uint32_t r = s[0] * a / 255, g = s[1] * a / 255, b = s[2] * a / 255;
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

std::shared_ptr<Bitmap> fromPixbuf(GdkPixbuf* pixbuf)
{
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    if (!oriented) return nullptr;
    cairo_surface_t* surface = surfaceFromPixbuf(oriented);
    g_object_unref(oriented);
    return surface ? Bitmap::adopt(surface) : nullptr;
}

// The loader for the types the system treats as images, told by the first bytes of the file.
const char* formatFor(const unsigned char* p, size_t n)
{
    auto starts = [&](std::initializer_list<unsigned char> magic) {
        return n >= magic.size() && std::equal(magic.begin(), magic.end(), p);
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "png";
    if (starts({0xff, 0xd8, 0xff})) return "jpeg";
    if (starts({'I', 'I', 0x2a, 0x00}) || starts({'M', 'M', 0x00, 0x2a})) return "tiff";
    if (starts({'B', 'M'})) return "bmp";
    if (starts({0x00, 0x00, 0x01, 0x00}) || starts({0x00, 0x00, 0x02, 0x00})) return "ico"; // icons and cursors
    if (starts({'#', 'd', 'e', 'f', 'i', 'n', 'e', ' '})) return "xbm";
    return nullptr;
}

// How many first bytes plausibleHeader needs: the BMP headers' fields (BmpHeader); an icon's directory.
size_t headerNeeded(const unsigned char* p, size_t n)
{
    const std::string_view format = formatFor(p, n) ? formatFor(p, n) : "";
    if (format == "bmp") return n >= 18 && le::u32(p + 14) >= 40 ? BmpHeader::fieldBytes : 30;
    if (format == "ico") return n < 6 ? 6 : 6 + 16 * size_t(p[4] | p[5] << 8);
    return 0;
}

// The largest icon or XBM file decoded: those are judged whole, so they are held in memory until the end.
constexpr size_t maxWholeFile = 16 * 1024 * 1024;

bool judgedWhole(const unsigned char* p, size_t n)
{
    const std::string_view format = formatFor(p, n) ? formatFor(p, n) : "";
    return format == "ico" || format == "xbm";
}

// The sizes an XBM file defines ("#define name_width 8"): the loader allocates its bits (one per pixel)
// from them before the picture's size is announced, so every size defined must fit a surface's side,
// and both must be there; the pixel budget is checked when the size is announced. The text is read
// line by line as the loader reads it, so it may hold no NUL.
bool plausibleXbm(std::string_view text)
{
    constexpr uint64_t maxSide = 32767;
    if (text.find('\0') != std::string_view::npos) return false;
    bool haveWidth = false, haveHeight = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with("#define ")) continue;
        line.remove_prefix(8);
        const size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, space);
        std::string_view value = line.substr(space);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        uint64_t number = 0;
        for (char c : value.substr(0, std::min<size_t>(value.size(), 12))) {
            if (c < '0' || c > '9') break;
            number = number * 10 + uint64_t(c - '0');
        }
        const bool width = name.ends_with("_width"), height = name.ends_with("_height");
        if ((width || height) && (number < 1 || number > maxSide)) return false;
        haveWidth |= width;
        haveHeight |= height;
    }
    return haveWidth && haveHeight;
}

// An icon picture in BMP form: a 40-byte info header, at most 256 x 256 pixels (the height counts the
// colour and the mask rows), one plane, a depth BMP knows and a palette of at most 256 colours.
bool plausibleIconBitmap(const unsigned char* p)
{
    const uint32_t width = le::u32(p + 4), height = le::u32(p + 8), planes = p[12] | p[13] << 8,
                   depth = p[14] | p[15] << 8;
    return le::u32(p) == 40 && width >= 1 && width <= 256 && height >= 1 && height <= 512 && planes == 1 &&
        (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32) && le::u32(p + 32) <= 256;
}

// The BMP and icon loaders size buffers from header fields before any picture size is known (a BMP
// info header's declared size, its palette's colour count and its pixels' offset; an icon picture's
// offset and the colour count of its own BMP header): a few bytes could make them allocate gigabytes.
// Such headers are refused here (BmpHeader judges a BMP's), and so is a BMP whose plain rows need more
// bytes than the file has (`sourceSize`, when known), which the loader would allocate whole before
// reading nothing. An icon is judged whole (`p` holds all of it): each picture lies inside the file,
// and one in BMP form has a sound header.
bool plausibleHeader(const unsigned char* p, size_t n, uint64_t sourceSize)
{
    const std::string_view format = formatFor(p, n) ? formatFor(p, n) : "";
    if (n < headerNeeded(p, n)) return false;
    if (format == "bmp") {
        const auto bmp = BmpHeader::read(p, n);
        return bmp && (sourceSize == 0 || bmp->pixelsEnd() <= sourceSize);
    }
    if (format == "xbm") return plausibleXbm(std::string_view(reinterpret_cast<const char*>(p), n));
    if (format == "ico") {
        const size_t count = p[4] | p[5] << 8;
        for (size_t i = 0; i < count; i++) {
            const size_t offset = le::u32(p + 6 + 16 * i + 12);
            if (offset > n || n - offset < 40) return false;
            const unsigned char* picture = p + offset;
            const bool png = picture[0] == 0x89 && picture[1] == 'P' && picture[2] == 'N' && picture[3] == 'G';
            if (!png && !plausibleIconBitmap(picture)) return false;
        }
    }
    return true;
}

} // namespace

ImageDecoder::~ImageDecoder()
{
    if (!loader_) return;
    if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
    g_object_unref(loader_);
}

bool ImageDecoder::write(const char* data, size_t n)
{
    if (failed_) return false;
    if (loader_) return feed(data, n);
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (pending_.empty() && n >= headerSize && !judgedWhole(bytes, n) && n >= headerNeeded(bytes, n))
        return start(data, n) && feed(data, n);
    pending_.append(data, n);
    // Wait for enough bytes to tell the type and to judge the header; an icon or XBM is held until the end.
    auto* held = reinterpret_cast<const unsigned char*>(pending_.data());
    if (pending_.size() < headerSize) return true;
    if (judgedWhole(held, pending_.size())) {
        if (pending_.size() <= maxWholeFile) return true;
        pending_.clear();
        failed_ = true;
        return false;
    }
    if (pending_.size() < headerNeeded(held, pending_.size())) return true;
    std::string whole = std::move(pending_);
    pending_.clear();
    return start(whole.data(), whole.size()) && feed(whole.data(), whole.size());
}

std::shared_ptr<Bitmap> ImageDecoder::finish()
{
    if (failed_) return nullptr;
    if (!loader_) {
        std::string bytes = std::move(pending_);
        if (!start(bytes.data(), bytes.size()) || !feed(bytes.data(), bytes.size())) return nullptr;
    }
    if (!block_.empty() && !deliver(block_.data(), block_.size())) return nullptr;
    block_.clear();
    GError* error = nullptr;
    closed_ = true;
    const bool ok = gdk_pixbuf_loader_close(loader_, &error);
    if (error) g_error_free(error);
    if (!ok || refusedForSize_) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_); // owned by the loader
    return pixbuf ? fromPixbuf(pixbuf) : nullptr;
}

bool ImageDecoder::start(const char* data, size_t n)
{
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const char* format = plausibleHeader(bytes, n, sourceSize_) ? formatFor(bytes, n) : nullptr;
    if (format) loader_ = gdk_pixbuf_loader_new_with_type(format, nullptr);
    sameBlocks_ = format && std::string_view(format) == "png";
    if (!loader_) {
        failed_ = true;
        return false;
    }
    g_signal_connect(loader_, "size-prepared", G_CALLBACK(&ImageDecoder::sizePrepared), this);
    g_signal_connect(loader_, "area-prepared", G_CALLBACK(&ImageDecoder::areaPrepared), this);
    return true;
}

// libpng's progressive reader (under the PNG loader) can answer differently for the same bytes cut
// otherwise: a PNG's loader gets them in the same blocks whatever pieces the caller writes, ending at
// fixed offsets from the file's start (every 16 bytes up to 4 KiB, where headers lie, so that one is
// judged as soon as it has come; then twice as far each time up to 64 KiB, then every 64 KiB), and the
// rest at the end. The other loaders take the pieces as they come (many small writes cost the JPEG
// loader as much again as the decode of a photo's thumbnail).
bool ImageDecoder::feed(const char* data, size_t n)
{
    if (!sameBlocks_) return deliver(data, n);
    while (n > 0) {
        const uint64_t boundary = delivered_ < 4096 ? delivered_ + 16
            : delivered_ < blockSize                ? delivered_ * 2
                                                    : delivered_ + blockSize;
        const size_t want = size_t(boundary - delivered_);
        const size_t take = std::min(n, want - block_.size());
        if (block_.empty() && take == want) { // a whole block in the caller's bytes
            if (!deliver(data, want)) return false;
        } else {
            block_.append(data, take);
            if (block_.size() < want) return true;
            if (!deliver(block_.data(), want)) return false;
            block_.clear();
        }
        delivered_ = boundary;
        data += take;
        n -= take;
    }
    return true;
}

bool ImageDecoder::deliver(const char* data, size_t n)
{
    GError* error = nullptr;
    const bool ok = gdk_pixbuf_loader_write(loader_, reinterpret_cast<const guchar*>(data), n, &error);
    if (error) g_error_free(error);
    if (!ok || refusedForSize_) failed_ = true;
    return !failed_;
}

// Called by the loader when the header has been read, before it allocates anything. Asking for a size
// of 0 x 0 makes every gdk-pixbuf loader stop with an error at once.
void ImageDecoder::sizePrepared(GdkPixbufLoader* loader, int width, int height, void* data)
{
    auto* self = static_cast<ImageDecoder*>(data);
    self->declaredWidth_ = width;
    self->declaredHeight_ = height;
    constexpr int maxSurfaceSide = 32767; // the largest cairo image surface
    const int64_t pixels = int64_t(width) * height;
    int w = width, h = height;
    const int longer = std::max(width, height);
    if (self->maxSide_ > 0 && longer > self->maxSide_) {
        const double scale = double(self->maxSide_) / longer;
        w = std::max(1, int(std::lround(width * scale)));
        h = std::max(1, int(std::lround(height * scale)));
    }
    const int shorter = std::min(width, height);
    if (self->coverSide_ > 0 && shorter > self->coverSide_) {
        const double scale = double(self->coverSide_) / shorter;
        w = std::max(self->coverSide_, int(std::ceil(width * scale)));
        h = std::max(self->coverSide_, int(std::ceil(height * scale)));
    }
    const bool tooLarge = width <= 0 || height <= 0 || pixels > pixelBudget || w > maxSurfaceSide || h > maxSurfaceSide;
    if (tooLarge || self->headerOnly_) {
        self->refusedForSize_ = tooLarge;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (w != width || h != height) gdk_pixbuf_loader_set_size(loader, w, h);
}

void ImageDecoder::areaPrepared(GdkPixbufLoader* loader, void* data)
{
    auto* self = static_cast<ImageDecoder*>(data);
    self->allocatedPixels_ = true;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        self->allocatedWidth_ = gdk_pixbuf_get_width(pixbuf);
        self->allocatedHeight_ = gdk_pixbuf_get_height(pixbuf);
    }
}

} // namespace morvelt
