#include "platform/graphics/Bitmap.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageDecoder.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace morvelt {

Bitmap::~Bitmap()
{
    cairo_surface_destroy(surface_);
}

std::shared_ptr<Bitmap> Bitmap::adopt(cairo_surface_t* surface)
{
    return std::shared_ptr<Bitmap>(new Bitmap(surface));
}

std::shared_ptr<Bitmap> Bitmap::create(int width, int height)
{
    return adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height)));
}

std::shared_ptr<Bitmap> Bitmap::decodeFile(const std::string& path, int maxSide)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    ImageDecoder decoder(maxSide);
    std::vector<char> buffer(64 * 1024);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0 && !decoder.write(buffer.data(), size_t(in.gcount()))) return nullptr;
    }
    if (in.bad()) return nullptr;
    return decoder.finish();
}

std::shared_ptr<Bitmap> Bitmap::decodeData(const std::string& bytes, int maxSide)
{
    ImageDecoder decoder(maxSide);
    decoder.setSourceSize(bytes.size());
    if (!decoder.write(bytes.data(), bytes.size())) return nullptr;
    return decoder.finish();
}

int Bitmap::width() const
{
    return cairo_image_surface_get_width(surface_);
}

int Bitmap::height() const
{
    return cairo_image_surface_get_height(surface_);
}

Color Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height()) return Color::clear();
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    uint32_t p =
        *reinterpret_cast<const uint32_t*>(data + size_t(y) * cairo_image_surface_get_stride(surface_) + 4 * x);
    double a = (p >> 24) / 255.0;
    if (a == 0) return Color::clear();
    auto channel = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xff) / 255.0 / a); };
    return Color::rgba(channel(16), channel(8), channel(0), a);
}

Result<void> Bitmap::writePNG(const std::string& path) const
{
    cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return Error{std::string("cannot write PNG: ") + cairo_status_to_string(status)};
    return {};
}

} // namespace morvelt

namespace morvelt {

std::shared_ptr<Bitmap> Bitmap::scaled(int width, int height) const
{
    auto result = Bitmap::create(width, height);
    {
        GraphicsContext context(*result);
        context.drawBitmap(*this, Rect(0, 0, result->width(), result->height()));
    }
    return result;
}

std::shared_ptr<Bitmap> Bitmap::thumbnail(int side, int border, double cornerRadius, InterpolationQuality quality) const
{
    side = std::max(side, 1);
    border = std::max(border, 0);
    auto result = Bitmap::create(side + 2 * border, side + 2 * border);
    const double scale = std::max(double(side) / width(), double(side) / height());
    const double scaledWidth = width() * scale, scaledHeight = height() * scale;
    const double dx = std::round((scaledWidth - side) / 2), dy = std::round((scaledHeight - side) / 2);
    {
        GraphicsContext context(*result);
        context.beginPath();
        context.addRoundedRect(Rect(border, border, side, side), cornerRadius);
        context.clip();
        context.drawBitmap(*this, Rect(border - dx, border - dy, scaledWidth, scaledHeight), quality);
    }
    return result;
}

} // namespace morvelt
