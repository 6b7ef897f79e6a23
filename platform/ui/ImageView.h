#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace morvelt {

// Shows an image laid into its bounds by its content mode (scale to fill by default; aspect fit;
// aspect fill, which overflows and is cut at the bounds only when clipsToBounds is set; or one of the
// unscaled placements). Takes no touches by default.
class ImageView : public View {
public:
    using View::View;
    static std::shared_ptr<ImageView> create(const Rect& frame = {}) { return make<ImageView>(frame); }
    // Sized to the image, at the origin.
    static std::shared_ptr<ImageView> create(ImageRef image);

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    const ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The image shown now (the highlighted one while highlighted, when set).
    ImageRef currentImage() const;

    // Where the current image is drawn, in the view's bounds.
    Rect imageRect() const;
    static Rect imageRect(Size imageSize, const Rect& bounds, ContentMode mode);

    Size sizeThatFits(Size size) const override;

    // For the renderer: the current image's picture scaled to `pixelWidth` x `pixelHeight`, the pixels it
    // covers when drawn. The copy is kept until the image, the highlight or that size changes, so that a
    // large picture is not scaled down again on every redraw.
    std::shared_ptr<const Bitmap> scaledBitmap(int pixelWidth, int pixelHeight) const;
    // The copy kept now, if any.
    const std::shared_ptr<const Bitmap>& cachedScaledBitmap() const { return scaled_; }

protected:
    void didInit() override;

private:
    ImageRef image_;
    ImageRef highlightedImage_;
    bool highlighted_ = false;
    mutable std::shared_ptr<const Bitmap> scaled_;
    mutable std::weak_ptr<const Bitmap> scaledFrom_;
};

} // namespace morvelt
