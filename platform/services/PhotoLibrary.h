#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string>

namespace morvelt {

class Bitmap;

// The photo library's saving side: a picture becomes a new file in the library folder (the one
// resolver, PhotoLibraryFolder), never replacing one that is there.
class PhotoLibrary {
public:
    // Encodes `image` (JPEG; PNG when any pixel is not opaque, so transparency survives) and creates it
    // exclusively as a new "IMG_<date>_<time>.jpg" or ".png" in the library folder (made when missing),
    // numbered when the name is taken. Answers the new file's path. Any thread.
    static Result<std::string> saveImage(const Bitmap& image);

    // saveImage on a worker; `completion` runs on the main queue with its answer (the platform's
    // write-to-saved-photos-album with a completion).
    using Completion = std::function<void(Result<std::string> saved)>;
    static void writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, Completion completion);

    // Whether any pixel is less than fully opaque.
    static bool hasTransparency(const Bitmap& image);
};

} // namespace morvelt
