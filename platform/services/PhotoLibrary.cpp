/*
 * Lists the photo folder on a background queue and hands the result back on the main queue. Also
 * saves bitmaps as new, never-overwriting files and lazily creates the thumbnail queue and the
 * folder watcher. The shared instance lives for the whole process, and an exit handler stops its
 * worker threads. A save writes PNG when any pixel is less than opaque and JPEG otherwise. Every
 * save notes a change, and changes are coalesced into a single ChangedNotification per timer.
 */
#include "platform/services/PhotoLibrary.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/services/PhotoLibraryFolder.h"
#include "platform/services/PhotoLibraryInternal.h"

#include <cairo.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>

namespace morvelt {

namespace {

constexpr double JpegQuality = 0.9;
// Bounds how many numbered names a save tries before giving up.
constexpr int MaxCandidates = 10000;

// "IMG_<date>_<time>" in local time, as cameras name their pictures.
std::string stamp()
{
    // The stem has one-second resolution: two saves in the same second get the same stem, and
    // saveImage numbers the second one.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "IMG_%Y%m%d_%H%M%S", &local);
    return text;
}

} // namespace

void PhotoAssetsGroup::enumerateAssetsUsingBlock(const std::function<void(const PhotoAssetRef&)>& block) const
{
    // A null asset marks the end, so an empty group calls the block only once, with null.
    for (const auto& asset : assets_) block(asset);
    block(nullptr);
}

PhotoLibrary::PhotoLibrary() = default;
PhotoLibrary::~PhotoLibrary() = default;

PhotoLibrary& PhotoLibrary::shared()
{
    // Never destroyed. Its threads post to the main run loop, which static destruction ends: an exit
    // handler (run before the loop, which was made before it) first stops them.
    static PhotoLibrary* library = [] {
        RunLoop::main();
        auto* made = new PhotoLibrary();
        std::atexit([] { shared().shutdown(); });
        return made;
    }();
    return *library;
}

Result<std::vector<PhotoAssetRef>> PhotoLibrary::listAssets(const std::string& folder)
{
    // The directory is closed on every return through the custom deleter.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        // A missing folder is an empty library; any other opendir failure becomes an Error
        // carrying errno.
        if (errno == ENOENT) return std::vector<PhotoAssetRef>{};
        return Error{std::strerror(errno), errno};
    }
    std::vector<PhotoAssetRef> assets;
    while (dirent* entry = ::readdir(dir.get())) {
        // Every entry, "." and ".." included, goes through probe, which rejects hidden names,
        // non-regular files and unreadable headers.
        if (auto asset = PhotoAsset::probe(folder, entry->d_name)) assets.push_back(std::move(asset));
    }
    // Oldest first by nanosecond mtime; equal times fall back to name order, so the listing is
    // deterministic.
    std::sort(assets.begin(), assets.end(), [](const PhotoAssetRef& a, const PhotoAssetRef& b) {
        if (a->modificationTime() != b->modificationTime()) return a->modificationTime() < b->modificationTime();
        return a->identity() < b->identity();
    });
    return assets;
}

void PhotoLibrary::enumerateGroupsWithTypes(int32_t types, GroupBlock block, FailureBlock failure)
{
    // The folder path is read on the calling thread, when the work is queued.
    globalQueue(QueuePriority::High)
        .async([types, block = std::move(block), failure = std::move(failure),
                folder = PhotoLibraryFolder::path()]() mutable {
            auto assets = listAssets(folder);
            mainQueue().async(
                [types, block = std::move(block), failure = std::move(failure), assets = std::move(assets)]() mutable {
                    // The failure block is optional. On success the group is delivered only when
                    // types includes GroupSavedPhotos, and a final null is always delivered.
                    if (!assets) {
                        if (failure) failure(assets.error().message);
                        return;
                    }
                    if (types & GroupSavedPhotos) block(std::make_shared<PhotoAssetsGroup>(std::move(*assets)));
                    block(nullptr);
                });
        });
}

uint64_t PhotoLibrary::requestThumbnail(const PhotoAssetRef& asset, ThumbnailBlock block)
{
    return thumbnails().request(asset, std::move(block));
}

size_t PhotoLibrary::pendingThumbnails() const
{
    // Reports 0 without creating the queue.
    return thumbnails_ ? thumbnails_->pending() : 0;
}

void PhotoLibrary::cancelThumbnailRequest(uint64_t request)
{
    thumbnails().cancel(request);
}

std::shared_ptr<const Bitmap> PhotoLibrary::makeThumbnail(const PhotoAsset& asset)
{
    ImageDecoder decoder(ImageDecoder::Covering{thumbnailSide});
    return makeThumbnail(asset, decoder);
}

std::shared_ptr<const Bitmap> PhotoLibrary::makeThumbnail(const PhotoAsset& asset, ImageDecoder& decoder)
{
    // Whatever the decode throws (memory running out) gives no thumbnail, as an undecodable file does.
    try {
        auto picture = decodeRegularFile(asset.path(), decoder);
        return picture ? picture->thumbnail(thumbnailSide, thumbnailBorder, 0) : nullptr;
    } catch (const std::exception& e) {
        Log::line("PhotoLibrary", "no thumbnail of " + asset.identity() + ": " + e.what());
    } catch (...) {
        Log::line("PhotoLibrary", "no thumbnail of " + asset.identity());
    }
    return nullptr;
}

bool PhotoLibrary::hasTransparency(const Bitmap& image)
{
    cairo_surface_t* surface = image.surface();
    // Flushes pending drawing so the raw pixels read below are current.
    cairo_surface_flush(surface);
    // Formats other than ARGB32 carry no alpha and count as opaque.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height(); ++y) {
        // Rows are addressed by the stride, which may exceed width * 4.
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] >> 24) != 0xff) return true;
    }
    return false;
}

Result<std::string> PhotoLibrary::saveImage(const Bitmap& image)
{
    return saveImage(image, stamp());
}

Result<std::string> PhotoLibrary::saveImage(const Bitmap& image, const std::string& stem)
{
    const bool png = hasTransparency(image);
    auto data = png ? image.pngData() : image.jpegData(JpegQuality);
    if (!data) return data.error();
    const std::string folder = PhotoLibraryFolder::path();
    if (auto made = FileManager::createFolder(folder); !made) return made.error();
    const std::string name = stem + (png ? ".png" : ".jpg");
    // Tries the plain name first, then numbered names for i = 1..9999. createNewFile fails with
    // EEXIST on a taken name, so existing files are never overwritten.
    for (int i = 0; i < MaxCandidates; ++i) {
        const std::string path =
            Path::stringByAppendingPathComponent(folder, i == 0 ? name : Path::numberedName(name, i));
        auto created = FileManager::createNewFile(path, *data);
        if (created) return path;
        // Any error other than a taken name ends the search at once.
        if (created.error().code != EEXIST) return created.error();
    }
    return Error{"No free name in the photo library", EEXIST};
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, Completion completion)
{
    globalQueue(QueuePriority::High).async([image = std::move(image), completion = std::move(completion)] {
        // A null image turns into an EINVAL error that still reaches the completion.
        auto saved = image ? saveImage(*image) : Result<std::string>(Error{"No image", EINVAL});
        mainQueue().async([saved = std::move(saved), completion] {
            // A change is noted even when the save failed.
            PhotoLibrary::shared().noteChange();
            completion(saved);
        });
    });
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, const std::string& stem,
                                                SaveCompletion completion)
{
    // A stem that is unsafe as a path component or starts with a dot is replaced by "photo".
    const std::string base = FileManager::isSafeComponent(stem) && stem[0] != '.' ? stem : "photo";
    globalQueue(QueuePriority::High)
        .async([image = std::move(image), base, completion = std::move(completion)]() mutable {
            PhotoAssetRef asset;
            std::optional<std::string> error;
            auto saved = image ? saveImage(*image, base) : Result<std::string>(Error{"no picture", EINVAL});
            // The saved file is probed so the completion gets a usable asset; a file saved but not
            // probed reports "saved file is not readable".
            if (saved)
                asset =
                    PhotoAsset::probe(Path::stringByDeletingLastPathComponent(*saved), Path::lastPathComponent(*saved));
            if (!asset) error = saved ? std::string("saved file is not readable") : saved.error().message;
            mainQueue().async([asset = std::move(asset), error = std::move(error), completion = std::move(completion)] {
                PhotoLibrary::shared().noteChange();
                if (completion) completion(asset, error);
            });
        });
}

std::shared_ptr<void> PhotoLibrary::watchChanges()
{
    return watcher().watch();
}

size_t PhotoLibrary::changeEventsSeen() const
{
    // Reports 0 without creating the watcher.
    return watcher_ ? watcher_->eventsSeen() : 0;
}

void PhotoLibrary::noteChange()
{
    // While a notice is pending, further changes fold into it, so a burst of saves posts once.
    if (changeNoticePending()) return;
    changeTimer_ = RunLoop::main().scheduleTimer(changeCoalescing, [this] {
        changeTimer_.reset();
        NotificationCenter::defaultCenter().post(ChangedNotification);
    });
}

void PhotoLibrary::shutdown()
{
    // Stops only the parts that were actually created.
    if (thumbnails_) thumbnails_->shutdown();
    if (watcher_) watcher_->shutdown();
}

PhotoLibrary::ThumbnailQueue& PhotoLibrary::thumbnails()
{
    // Created on first use, on the calling thread.
    if (!thumbnails_) thumbnails_ = std::make_unique<ThumbnailQueue>();
    return *thumbnails_;
}

PhotoLibrary::Watcher& PhotoLibrary::watcher()
{
    if (!watcher_) watcher_ = std::make_unique<Watcher>(*this);
    return *watcher_;
}

} // namespace morvelt
