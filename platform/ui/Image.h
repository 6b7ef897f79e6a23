#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

namespace morvelt {

class Bitmap;

// A picture with optional cap insets (the parts that keep their size when the image is stretched).
// Immutable; shared as std::shared_ptr<const Image>. An image that could not be loaded is an empty
// image (size 0 x 0, no bitmap), never null from the loaders, so screens need no checks to show it.
class Image {
public:
    // `name` is looked up as `resources/images/<name>.png` (or the name itself when it has an
    // extension). The resources folder is $MORVELT_RESOURCES, else the build's resources folder.
    // Loaded images are cached by name. Thread-safe.
    static std::shared_ptr<const Image> named(const std::string& name);
    // A picture file decoded at most `maxSide` pixels on its longer side when `maxSide` is above 0 (a
    // photo shown small need not be decoded in full); see Bitmap::decodeFile.
    static std::shared_ptr<const Image> withContentsOfFile(const std::string& path, int maxSide = 0);
    static std::shared_ptr<const Image> withBitmap(std::shared_ptr<const Bitmap> bitmap);
    static std::shared_ptr<const Image> empty();

    static std::string resourcesDirectory();
    static void clearCache();

    explicit Image(std::shared_ptr<const Bitmap> bitmap, std::string name = {}, EdgeInsets capInsets = {});

    Size size() const { return size_; }
    bool isEmpty() const { return !bitmap_; }
    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }
    const std::string& name() const { return name_; }

    // Stretching: the renderer keeps the caps and stretches (or tiles) the middle.
    EdgeInsets capInsets() const { return capInsets_; }
    bool isStretchable() const { return capInsets_ != EdgeInsets{}; }
    // The platform's older form: the left cap is `leftCapWidth` points, the stretched middle one point
    // wide, the right cap the rest (likewise vertically); 0 stretches the whole axis.
    std::shared_ptr<const Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
    std::shared_ptr<const Image> resizableImage(EdgeInsets capInsets) const;
    int leftCapWidth() const { return int(capInsets_.left); }
    int topCapHeight() const { return int(capInsets_.top); }

private:
    std::shared_ptr<const Bitmap> bitmap_;
    std::string name_;
    EdgeInsets capInsets_;
    Size size_;
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace morvelt
