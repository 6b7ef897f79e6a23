/*
 * Copies a window's current pixels from the X server into a cairo ARGB surface and wraps that
 * surface in a Bitmap. Each call opens its own display connection and closes it before returning.
 */
#include "app/tests/WindowPicture.h"

#include "platform/graphics/Bitmap.h"

// Xlib's macros (None, Status, Bool...) stay in this file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

namespace morvelt {

std::shared_ptr<Bitmap> windowPicture(const std::string& display, const std::string& id)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return nullptr;
    std::shared_ptr<Bitmap> picture;
    XWindowAttributes attributes;
    const Window window = std::stoul(id);
    // Only a viewable window is read; one that is unmapped gives nullptr.
    if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable) {
        if (XImage* image = XGetImage(x, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                      AllPlanes, ZPixmap)) {
            // A 24-bit TrueColor server's pixels are 0xRRGGBB: opaque ARGB for cairo.
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, attributes.width, attributes.height);
            unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            // Rows are addressed through the surface stride, which may exceed width × 4. The
            // opaque alpha byte is ORed in, so pixel 0x336699 becomes 0xff336699.
            for (int y = 0; y < attributes.height; ++y)
                for (int px = 0; px < attributes.width; ++px)
                    reinterpret_cast<uint32_t*>(data + y * stride)[px] =
                        0xff000000u | uint32_t(XGetPixel(image, px, y));
            // cairo must be told about pixels written straight into its buffer.
            cairo_surface_mark_dirty(surface);
            XDestroyImage(image);
            picture = Bitmap::adopt(surface);
        }
    }
    XCloseDisplay(x);
    return picture;
}

} // namespace morvelt
