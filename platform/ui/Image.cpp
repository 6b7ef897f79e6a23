/*
 * Loads, caches and derives immutable images. named() looks a name up in a process-wide cache
 * under a mutex, decodes from the resources images folder on a miss, and stores the result. A
 * failed name is cached as the shared empty image too. withContentsOfFile and withBitmap bypass
 * the cache and return the shared empty image on failure. Stretchable and resizable variants reuse
 * the same bitmap with new cap insets.
 */
#include "platform/ui/Image.h"

#include "platform/graphics/Bitmap.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#ifndef MORVELT_RESOURCES_DIR
#define MORVELT_RESOURCES_DIR "resources"
#endif

namespace morvelt {

namespace {
// Guards every read and write of the map returned by cache().
std::mutex cacheMutex;
std::map<std::string, std::shared_ptr<const Image>>& cache()
{
    // A function-local static, so the map is built on first use rather than at
    // static-initialisation time.
    static std::map<std::string, std::shared_ptr<const Image>> images;
    return images;
}
} // namespace

Image::Image(std::shared_ptr<const Bitmap> bitmap, std::string name, EdgeInsets capInsets) :
    bitmap_(std::move(bitmap)),
    name_(std::move(name)),
    capInsets_(capInsets)
{
    if (bitmap_) size_ = bitmap_->size();
}

std::string Image::resourcesDirectory()
{
    // A variable that is set but empty falls back to the compiled-in folder, the same as an unset
    // one.
    if (const char* env = std::getenv("MORVELT_RESOURCES"); env && *env) return env;
    return MORVELT_RESOURCES_DIR;
}

std::shared_ptr<const Image> Image::empty()
{
    // One empty image for the whole process; C++ initialises the local static once, even with
    // several threads.
    static auto image = std::make_shared<const Image>(nullptr);
    return image;
}

std::shared_ptr<const Image> Image::named(const std::string& name)
{
    // An empty name never reaches the cache or the file system.
    if (name.empty()) return empty();
    {
        // The lock covers only the lookup, so decoding runs unlocked. Two threads missing the same
        // name may both decode it, but emplace below keeps the first entry stored, and both
        // callers get that one.
        std::lock_guard lock(cacheMutex);
        if (auto it = cache().find(name); it != cache().end()) return it->second;
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(resourcesDirectory()) / "images";
    std::shared_ptr<const Bitmap> bitmap;
    // A name is one path component; anything else names no image.
    if (name.find('/') == std::string::npos && name != "." && name != "..") {
        // A name with an extension is tried as given, then with ".png" added: "icon.jpg" tries
        // icon.jpg, then icon.jpg.png.
        if (fs::path(name).has_extension()) bitmap = Bitmap::decodeFile((folder / name).string());
        if (!bitmap) bitmap = Bitmap::decodeFile((folder / (name + ".png")).string());
    }
    // A failed name is cached as the empty image, so it is not retried until clearCache.
    auto image = bitmap ? std::make_shared<const Image>(bitmap, name) : empty();
    std::lock_guard lock(cacheMutex);
    return cache().emplace(name, image).first->second;
}

std::shared_ptr<const Image> Image::withContentsOfFile(const std::string& path, int maxSide)
{
    auto bitmap = Bitmap::decodeFile(path, maxSide);
    if (!bitmap) return empty();
    // The image is named after the file's last path component: "/tmp/a/photo.jpg" gives
    // "photo.jpg".
    return std::make_shared<const Image>(bitmap, std::filesystem::path(path).filename().string());
}

std::shared_ptr<const Image> Image::withBitmap(std::shared_ptr<const Bitmap> bitmap)
{
    if (!bitmap) return empty();
    return std::make_shared<const Image>(std::move(bitmap));
}

void Image::clearCache()
{
    // This only drops the cache's references; images still held elsewhere stay alive.
    std::lock_guard lock(cacheMutex);
    cache().clear();
}

std::shared_ptr<const Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const
{
    EdgeInsets caps;
    // For example, width 40 with leftCapWidth 10 gives left 10 and right 29, leaving a 1-point
    // middle. A non-positive cap leaves that axis's insets at 0.
    if (leftCapWidth > 0) {
        caps.left = leftCapWidth;
        caps.right = std::max(0.0, size_.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        caps.top = topCapHeight;
        caps.bottom = std::max(0.0, size_.height - topCapHeight - 1);
    }
    return resizableImage(caps);
}

std::shared_ptr<const Image> Image::resizableImage(EdgeInsets capInsets) const
{
    // The empty image stays the shared empty image, and the insets are dropped.
    if (isEmpty()) return empty();
    return std::make_shared<const Image>(bitmap_, name_, capInsets);
}

} // namespace morvelt
