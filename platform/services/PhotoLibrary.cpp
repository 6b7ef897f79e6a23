#include "platform/services/PhotoLibrary.h"

#include "platform/services/PhotoLibraryFolder.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/graphics/Bitmap.h"

#include <cairo.h>
#include <cerrno>
#include <ctime>

namespace morvelt {

namespace {

constexpr double JpegQuality = 0.9;
constexpr int MaxCandidates = 10000;

// "IMG_<date>_<time>" in local time, as cameras name their pictures.
std::string stamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "IMG_%Y%m%d_%H%M%S", &local);
    return text;
}

} // namespace

bool PhotoLibrary::hasTransparency(const Bitmap& image)
{
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] >> 24) != 0xff) return true;
    }
    return false;
}

Result<std::string> PhotoLibrary::saveImage(const Bitmap& image)
{
    const bool png = hasTransparency(image);
    auto data = png ? image.pngData() : image.jpegData(JpegQuality);
    if (!data) return data.error();
    const std::string folder = PhotoLibraryFolder::path();
    if (auto made = FileManager::createFolder(folder); !made) return made.error();
    const char* extension = png ? "png" : "jpg";
    const std::string stem = stamp();
    for (int i = 0; i < MaxCandidates; ++i) {
        const std::string name = (i == 0 ? stem : stem + " " + std::to_string(i)) + "." + extension;
        const std::string path = Path::stringByAppendingPathComponent(folder, name);
        auto created = FileManager::createNewFile(path, *data);
        if (created) return path;
        if (created.error().code != EEXIST) return created.error();
    }
    return Error{"No free name in the photo library", EEXIST};
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, Completion completion)
{
    globalQueue(QueuePriority::High).async([image = std::move(image), completion = std::move(completion)] {
        auto saved = image ? saveImage(*image) : Result<std::string>(Error{"No image", EINVAL});
        mainQueue().async([saved = std::move(saved), completion] { completion(saved); });
    });
}

} // namespace morvelt
