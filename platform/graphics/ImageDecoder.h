#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _GdkPixbufLoader GdkPixbufLoader;

namespace morvelt {

class Bitmap;

// Decodes one image fed in pieces, with the gdk-pixbuf loader of the type its first bytes name (PNG,
// JPEG, TIFF, BMP, ICO/CUR, XBM); any other type is refused, and so is a header that would make its
// loader size a buffer beyond reason (a BMP info header size no version has, a palette of more than
// 256 colours, pixels starting past 1 MiB, plain rows beyond the file's size when it is told; an icon
// picture outside the file or with an unsound BMP
// header; an XBM without both sizes or with one beyond a surface's side). Icons and XBM files are
// judged whole: they are held until finish(), and one of more than 16 MiB is refused. The picture's
// size is checked as soon as the header is read, before any pixels are allocated: a picture of more
// than `pixelBudget` pixels, or with a side beyond what a cairo surface holds, is refused. With
// `maxSide` above 0 the picture is decoded to at most `maxSide` pixels on its longer side, keeping its
// aspect ratio: JPEG is scaled while decoding (libjpeg's DCT scaling, so the full picture never exists
// in memory), the other types after.
// One decoder per image; not thread-safe, but decoders on different threads are independent.
class ImageDecoder {
public:
    // 64 megapixels (8192 x 8192): 256 MB as 32-bit pixels, beyond any common camera's picture (the
    // largest full-frame sensors take about 61 MP) and wide panoramas; a larger header is far more
    // likely a decompression bomb than a photo a file manager must show.
    static constexpr int64_t pixelBudget = int64_t(64) * 1024 * 1024;

    explicit ImageDecoder(int maxSide = 0) : maxSide_(maxSide) {}
    // Decodes to the smallest size whose shorter side covers `side` pixels (a picture already that small
    // stays as it is); JPEG takes the cheapest DCT scale at least that large. For thumbnails.
    struct Covering {
        int side;
    };
    explicit ImageDecoder(Covering covering) : maxSide_(0), coverSide_(covering.side) {}
    // Reads the header only: once the size is known (and checked), decoding stops; finish() gives none.
    struct HeaderOnly {};
    explicit ImageDecoder(HeaderOnly) : maxSide_(0), headerOnly_(true) {}
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // The whole file's size, when known (before the first write): a BMP whose header claims more pixels
    // than that is refused before its loader allocates them.
    void setSourceSize(uint64_t bytes) { sourceSize_ = bytes; }

    // Feeds the next bytes; false once the image is refused or undecodable (later writes do nothing).
    bool write(const char* data, size_t n);
    // Ends the input: the decoded picture, EXIF orientation applied, or nullptr.
    std::shared_ptr<Bitmap> finish();

    // The size the header declares (0 x 0 until it has been read).
    int declaredWidth() const { return declaredWidth_; }
    int declaredHeight() const { return declaredHeight_; }
    // True once the picture was refused for its size.
    bool refusedForSize() const { return refusedForSize_; }
    // True once the loader has allocated the picture's pixels.
    bool allocatedPixels() const { return allocatedPixels_; }
    // The size of the pixels the loader decoded into (before any scaling to the asked size).
    int allocatedWidth() const { return allocatedWidth_; }
    int allocatedHeight() const { return allocatedHeight_; }

private:
    static constexpr size_t headerSize = 16;
    bool start(const char* data, size_t n);
    bool feed(const char* data, size_t n);
    bool deliver(const char* data, size_t n);
    static void sizePrepared(GdkPixbufLoader* loader, int width, int height, void* self);
    static void areaPrepared(GdkPixbufLoader* loader, void* self);

    int maxSide_;
    int coverSide_ = 0;
    bool headerOnly_ = false;
    uint64_t sourceSize_ = 0;
    int allocatedWidth_ = 0, allocatedHeight_ = 0;
    GdkPixbufLoader* loader_ = nullptr;
    std::string pending_;
    static constexpr size_t blockSize = 64 * 1024;
    bool sameBlocks_ = false; // the loader gets the same blocks however the caller cuts the file
    std::string block_; // bytes short of the next block the loader gets
    uint64_t delivered_ = 0; // bytes the loader got
    bool closed_ = false, failed_ = false;
    int declaredWidth_ = 0, declaredHeight_ = 0;
    bool refusedForSize_ = false, allocatedPixels_ = false;
};

} // namespace morvelt
