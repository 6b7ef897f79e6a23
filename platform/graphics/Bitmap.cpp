#include "platform/graphics/Bitmap.h"

#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <vector>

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

// The decoders for the types the system treats as images, told by the first bytes of the file.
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

// Feeds bytes to the gdk-pixbuf loader of the type the first bytes name; any other type, or a picture
// larger than a cairo surface can hold, is refused before its pixels are decoded.
class Decoder {
public:
    ~Decoder()
    {
        if (loader_) {
            if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
            g_object_unref(loader_);
        }
    }

    bool write(const char* data, size_t n)
    {
        if (loader_) return feed(data, n);
        if (pending_.empty() && n >= headerSize) return start(data, n) && feed(data, n);
        pending_.append(data, n);
        if (pending_.size() < headerSize) return true; // wait for enough bytes to tell the type
        std::string bytes = std::move(pending_);
        pending_.clear();
        return start(bytes.data(), bytes.size()) && feed(bytes.data(), bytes.size());
    }

    std::shared_ptr<Bitmap> finish()
    {
        if (!loader_) {
            std::string bytes = std::move(pending_);
            if (!start(bytes.data(), bytes.size()) || !feed(bytes.data(), bytes.size())) return nullptr;
        }
        GError* error = nullptr;
        closed_ = true;
        bool ok = gdk_pixbuf_loader_close(loader_, &error);
        if (error) g_error_free(error);
        if (!ok || refused_) return nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_);
        if (!pixbuf) return nullptr;
        g_object_ref(pixbuf);
        return fromPixbuf(pixbuf);
    }

private:
    static constexpr size_t headerSize = 16;

    bool start(const char* data, size_t n)
    {
        const char* format = formatFor(reinterpret_cast<const unsigned char*>(data), n);
        if (!format) return false;
        loader_ = gdk_pixbuf_loader_new_with_type(format, nullptr);
        if (!loader_) return false;
        g_signal_connect(loader_, "size-prepared", G_CALLBACK(&Decoder::sizePrepared), this);
        return true;
    }

    bool feed(const char* data, size_t n)
    {
        if (refused_) return false;
        GError* error = nullptr;
        bool ok = gdk_pixbuf_loader_write(loader_, reinterpret_cast<const guchar*>(data), n, &error);
        if (error) g_error_free(error);
        return ok && !refused_;
    }

    static void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer self)
    {
        constexpr int maxSide = 32767; // the largest cairo image surface
        if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) {
            static_cast<Decoder*>(self)->refused_ = true;
            gdk_pixbuf_loader_set_size(loader, 1, 1);
        }
    }

    GdkPixbufLoader* loader_ = nullptr;
    std::string pending_;
    bool closed_ = false, refused_ = false;
};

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
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    Decoder decoder;
    std::vector<char> buffer(64 * 1024);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0 && !decoder.write(buffer.data(), size_t(in.gcount()))) return nullptr;
    }
    if (in.bad()) return nullptr;
    return decoder.finish();
}

std::shared_ptr<Bitmap> Bitmap::decodeData(const std::string& bytes)
{
    Decoder decoder;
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
