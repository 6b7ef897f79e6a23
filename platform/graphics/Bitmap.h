#pragma once

#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace morvelt {

// A decoded picture: 32-bit premultiplied ARGB pixels in a cairo image surface. Immutable once made
// and shared freely between threads for reading.
class Bitmap {
public:
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // A transparent bitmap of the given pixel size (at least 1 x 1).
    static std::shared_ptr<Bitmap> create(int width, int height);
    // Decodes any image type the system knows (PNG, JPEG, TIFF, BMP, ICO/CUR, XBM); EXIF orientation is
    // applied. Answers nullptr when the file is missing or cannot be decoded.
    static std::shared_ptr<Bitmap> decodeFile(const std::string& path);
    static std::shared_ptr<Bitmap> decodeData(const std::string& bytes);
    // Takes ownership of one reference to an ARGB32 image surface.
    static std::shared_ptr<Bitmap> adopt(cairo_surface_t* surface);

    int width() const;
    int height() const;
    Size size() const { return {double(width()), double(height())}; }
    cairo_surface_t* surface() const { return surface_; }

    // Un-premultiplied colour of one pixel (tests and colour checks).
    Color pixel(int x, int y) const;

    Result<void> writePNG(const std::string& path) const;

private:
    explicit Bitmap(cairo_surface_t* surface) : surface_(surface) {}
    cairo_surface_t* surface_;
};

} // namespace morvelt
