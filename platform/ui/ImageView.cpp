/*
 * Shows an image in a view. Each setter stores its image or flag, drops the cached scaled bitmap
 * and asks for a redraw. The renderer then calls imageRect for placement and scaledBitmap for
 * pixels. The scaled bitmap and the source it came from live in mutable fields, so these const
 * queries can refill the cache. currentImage decides which image every query uses.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/Bitmap.h"

#include <algorithm>

namespace morvelt {

std::shared_ptr<ImageView> ImageView::create(ImageRef image)
{
    Size size = image ? image->size() : Size{};
    // The frame is the image's size at the origin; a null image gives a zero-size frame.
    auto view = make<ImageView>(Rect{{0, 0}, size});
    view->setImage(std::move(image));
    return view;
}

void ImageView::didInit()
{
    View::didInit();
    // Runs after the base setup so the base cannot turn touches back on.
    setUserInteractionEnabled(false);
}

void ImageView::setImage(ImageRef image)
{
    image_ = std::move(image);
    // Resetting here forces a rescale on the next scaledBitmap call, even at the same pixel size.
    scaled_.reset();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImageRef image)
{
    highlightedImage_ = std::move(image);
    scaled_.reset();
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    scaled_.reset();
    setNeedsDisplay();
}

ImageRef ImageView::currentImage() const
{
    // While highlighted, a missing or empty highlighted image falls back to the normal image.
    if (highlighted_ && highlightedImage_ && !highlightedImage_->isEmpty()) return highlightedImage_;
    return image_;
}

std::shared_ptr<const Bitmap> ImageView::scaledBitmap(int pixelWidth, int pixelHeight) const
{
    auto image = currentImage();
    if (!image || image->isEmpty()) return nullptr;
    const auto& source = image->bitmap();
    // The copy is reused only when it came from this very source bitmap and has the requested
    // pixel size. The source is held weakly, so the cache does not keep an old picture alive.
    if (!scaled_ || scaledFrom_.lock() != source || scaled_->width() != pixelWidth ||
        scaled_->height() != pixelHeight) {
        scaled_ = source->scaled(pixelWidth, pixelHeight);
        scaledFrom_ = source;
    }
    return scaled_;
}

Rect ImageView::imageRect() const
{
    auto image = currentImage();
    return imageRect(image ? image->size() : Size{}, bounds(), contentMode());
}

Rect ImageView::imageRect(Size s, const Rect& b, ContentMode mode)
{
    // A zero or negative image size gives a zero-size rect at the bounds' origin, so the aspect
    // modes never divide by zero.
    if (s.width <= 0 || s.height <= 0) return {b.origin, {0, 0}};
    auto centred = [&](double w, double h) {
        return Rect{b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
    };
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    // For example, a 100x50 image in 200x200 bounds: fit scales by min(2,4)=2 to 200x100 at y 50;
    // fill scales by max(2,4)=4 to 400x200 at x -100.
    case ContentMode::ScaleAspectFit: {
        const double scale = std::min(b.width() / s.width, b.height() / s.height);
        return centred(s.width * scale, s.height * scale);
    }
    case ContentMode::ScaleAspectFill: {
        const double scale = std::max(b.width() / s.width, b.height() / s.height);
        return centred(s.width * scale, s.height * scale);
    }
    // The unscaled placements can run past the bounds: a 300-wide image centred in 200 starts at x
    // -50.
    case ContentMode::Center: return centred(s.width, s.height);
    case ContentMode::Top: return {b.x() + (b.width() - s.width) / 2, b.y(), s.width, s.height};
    case ContentMode::Bottom: return {b.x() + (b.width() - s.width) / 2, b.maxY() - s.height, s.width, s.height};
    case ContentMode::Left: return {b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height};
    case ContentMode::Right: return {b.maxX() - s.width, b.y() + (b.height() - s.height) / 2, s.width, s.height};
    case ContentMode::TopLeft: return {b.x(), b.y(), s.width, s.height};
    case ContentMode::TopRight: return {b.maxX() - s.width, b.y(), s.width, s.height};
    case ContentMode::BottomLeft: return {b.x(), b.maxY() - s.height, s.width, s.height};
    case ContentMode::BottomRight: return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    }
    // Reached only for a mode value outside the listed cases.
    return b;
}

Size ImageView::sizeThatFits(Size) const
{
    auto image = currentImage();
    return image ? image->size() : Size{};
}

} // namespace morvelt
