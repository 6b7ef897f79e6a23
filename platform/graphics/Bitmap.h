#pragma once

#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace morvelt {

// How an image is resampled when scaled; the order follows the platform's numbering.
enum class InterpolationQuality { Default, None, Low, High, Medium };

// A decoded picture: 32-bit premultiplied ARGB pixels in a cairo image surface. Immutable once made
// and shared freely between threads for reading.
class Bitmap {
public:
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // A transparent bitmap of the given pixel size (at least 1 x 1).
    static std::shared_ptr<Bitmap> create(int width, int height);
    // Decodes the image types the system knows (PNG, JPEG, TIFF, BMP, ICO/CUR, XBM), told by their
    // content, not their name; EXIF orientation is applied. With `maxSide` above 0, at most that many
    // pixels on the longer side, keeping the aspect ratio (JPEG is scaled while decoding). Answers
    // nullptr when the file is missing, is of another type, cannot be decoded, or declares more pixels
    // than ImageDecoder::pixelBudget (64 MP; refused from the header, before pixels are allocated).
    static std::shared_ptr<Bitmap> decodeFile(const std::string& path, int maxSide = 0);
    static std::shared_ptr<Bitmap> decodeData(const std::string& bytes, int maxSide = 0);
    // Takes ownership of one reference to an ARGB32 image surface.
    static std::shared_ptr<Bitmap> adopt(cairo_surface_t* surface);

    int width() const;
    int height() const;
    Size size() const { return {double(width()), double(height())}; }
    cairo_surface_t* surface() const { return surface_; }

    // Un-premultiplied colour of one pixel (tests and colour checks).
    Color pixel(int x, int y) const;

    Result<void> writePNG(const std::string& path) const;
    Result<std::string> pngData() const;
    // JPEG at `quality` from 0 (smallest) to 1 (best); transparency is dropped (transparent pixels come
    // out black).
    Result<std::string> jpegData(double quality) const;

    // A copy scaled to `width` x `height` pixels (at least 1 x 1), filtered as drawBitmap's default.
    std::shared_ptr<Bitmap> scaled(int width, int height) const;

    // The thumbnail operation: a square of side + 2 * border pixels; the picture is scaled to cover a
    // side x side square keeping its aspect ratio, its middle square is cut out (offsets rounded to whole
    // pixels), surrounded by a transparent border of `border` pixels, and its corners are rounded to
    // `cornerRadius`.
    std::shared_ptr<Bitmap> thumbnail(int side, int border, double cornerRadius,
                                      InterpolationQuality quality = InterpolationQuality::Default) const;

private:
    explicit Bitmap(cairo_surface_t* surface) : surface_(surface) {}
    cairo_surface_t* surface_;
};

} // namespace morvelt
