#include "platform/graphics/Bitmap.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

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

std::shared_ptr<Bitmap> fromPixbuf(GdkPixbuf* raw)
{
    if (!raw) return nullptr;
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(raw);
    g_object_unref(raw);
    if (!oriented) return nullptr;
    cairo_surface_t* surface = surfaceFromPixbuf(oriented);
    g_object_unref(oriented);
    return surface ? Bitmap::adopt(surface) : nullptr;
}

} // namespace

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

std::shared_ptr<Bitmap> Bitmap::decodeFile(const std::string& path)
{
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (error) g_error_free(error);
    return fromPixbuf(pixbuf);
}

std::shared_ptr<Bitmap> Bitmap::decodeData(const std::string& bytes)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error) g_error_free(error);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return fromPixbuf(pixbuf);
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
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + size_t(y) * cairo_image_surface_get_stride(surface_) + 4 * x);
    double a = (p >> 24) / 255.0;
    if (a == 0) return Color::clear();
    auto channel = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xff) / 255.0 / a); };
    return Color::rgba(channel(16), channel(8), channel(0), a);
}

Result<void> Bitmap::writePNG(const std::string& path) const
{
    cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) return Error{std::string("cannot write PNG: ") + cairo_status_to_string(status)};
    return {};
}

} // namespace morvelt
