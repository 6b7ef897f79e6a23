// PNG and JPEG encoding of bitmaps.

#include "platform/graphics/Bitmap.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace morvelt {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Compresses premultiplied ARGB32 rows into a malloc'ed buffer. Holds no C++ objects with destructors,
// since libjpeg reports errors by longjmp. Answers false with `err->message` set on failure.
bool compressJpeg(const unsigned char* pixels, int width, int height, int stride, int quality, unsigned char* row,
                  JpegErrorManager* err, unsigned char** out, unsigned long* outSize)
{
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = jpegFailed;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* src = reinterpret_cast<const uint32_t*>(pixels + size_t(cinfo.next_scanline) * stride);
        for (int x = 0; x < width; ++x) {
            // Premultiplied colour without its alpha is the pixel over black.
            row[3 * x] = (src[x] >> 16) & 0xff;
            row[3 * x + 1] = (src[x] >> 8) & 0xff;
            row[3 * x + 2] = src[x] & 0xff;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Result<std::string> Bitmap::pngData() const
{
    std::string bytes;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface_, appendToString, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return Error{std::string("cannot encode PNG: ") + cairo_status_to_string(status)};
    return bytes;
}

Result<std::string> Bitmap::jpegData(double quality) const
{
    cairo_surface_flush(surface_);
    const int w = width(), h = height();
    std::vector<unsigned char> row(size_t(w) * 3);
    JpegErrorManager err{};
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int q = int(std::lround(std::clamp(std::isnan(quality) ? 0.0 : quality, 0.0, 1.0) * 100));
    bool ok = compressJpeg(cairo_image_surface_get_data(surface_), w, h, cairo_image_surface_get_stride(surface_), q,
                           row.data(), &err, &out, &outSize);
    std::string bytes;
    if (ok) bytes.assign(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    if (!ok) return Error{std::string("cannot encode JPEG: ") + err.message};
    return bytes;
}

} // namespace morvelt
