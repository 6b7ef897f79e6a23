#include "platform/services/PhotoLibrary.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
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
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvelt {

namespace {

Error errnoError(int code)
{
    return Error{std::strerror(code), code};
}

bool hasTransparency(const Bitmap& image)
{
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] >> 24) != 0xff) return true;
    }
    return false;
}

// Writes `data` to a new temporary in `folder` and links it under the first free name of `name`'s
// numbered rule; nothing existing is replaced. Answers the name used.
Result<std::string> linkNewFile(const std::string& folder, const std::string& name, const std::string& data)
{
    const std::string temporary =
        FileManager::temporaryPathBeside(Path::stringByAppendingPathComponent(folder, name), "save");
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) return errnoError(errno);
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd.get(), data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::unlink(temporary.c_str());
            return errnoError(error);
        }
        written += size_t(n);
    }
    if (::fsync(fd.get()) != 0 || !fd.close()) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errnoError(error);
    }
    for (long number = 0;; ++number) {
        const std::string candidate = number == 0 ? name : Path::numberedName(name, number);
        const std::string target = Path::stringByAppendingPathComponent(folder, candidate);
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return candidate;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.c_str());
            return errnoError(error);
        }
    }
}

} // namespace

void PhotoAssetsGroup::enumerateAssetsUsingBlock(const std::function<void(const PhotoAssetRef&)>& block) const
{
    for (const auto& asset : assets_) block(asset);
    block(nullptr);
}

PhotoLibrary::PhotoLibrary() = default;
PhotoLibrary::~PhotoLibrary() = default;

PhotoLibrary& PhotoLibrary::shared()
{
    // Never destroyed: workers and the watch thread may outlive static destruction order.
    static PhotoLibrary* library = new PhotoLibrary();
    return *library;
}

Result<std::vector<PhotoAssetRef>> PhotoLibrary::listAssets(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        if (errno == ENOENT) return std::vector<PhotoAssetRef>{};
        return errnoError(errno);
    }
    std::vector<PhotoAssetRef> assets;
    while (dirent* entry = ::readdir(dir.get())) {
        if (auto asset = PhotoAsset::probe(folder, entry->d_name)) assets.push_back(std::move(asset));
    }
    std::sort(assets.begin(), assets.end(), [](const PhotoAssetRef& a, const PhotoAssetRef& b) {
        if (a->modificationTime() != b->modificationTime()) return a->modificationTime() < b->modificationTime();
        return a->identity() < b->identity();
    });
    return assets;
}

void PhotoLibrary::enumerateGroupsWithTypes(int32_t types, GroupBlock block, FailureBlock failure)
{
    globalQueue(QueuePriority::High)
        .async([types, block = std::move(block), failure = std::move(failure),
                folder = PhotoLibraryFolder::path()]() mutable {
            auto assets = listAssets(folder);
            mainQueue().async(
                [types, block = std::move(block), failure = std::move(failure), assets = std::move(assets)]() mutable {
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
    auto picture = decodeRegularFile(asset.path(), decoder);
    return picture ? picture->thumbnail(thumbnailSide, thumbnailBorder, 0) : nullptr;
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, const std::string& stem,
                                                SaveCompletion completion)
{
    const std::string base = FileManager::isSafeComponent(stem) && stem[0] != '.' ? stem : "photo";
    globalQueue(QueuePriority::High)
        .async([image = std::move(image), base, folder = PhotoLibraryFolder::path(),
                completion = std::move(completion)]() mutable {
            PhotoAssetRef asset;
            std::optional<std::string> error;
            if (!image) {
                error = "no picture";
            } else {
                const bool png = hasTransparency(*image);
                auto data = png ? image->pngData() : image->jpegData(0.9);
                Result<void> folderReady = FileManager::createFolder(folder);
                Result<std::string> name = !data ? Result<std::string>(data.error())
                    : !folderReady               ? Result<std::string>(folderReady.error())
                                                 : linkNewFile(folder, base + (png ? ".png" : ".jpg"), *data);
                if (name) asset = PhotoAsset::probe(folder, *name);
                if (!asset) error = name ? std::string("saved file is not readable") : name.error().message;
            }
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

void PhotoLibrary::noteChange()
{
    if (changeNoticePending()) return;
    changeTimer_ = RunLoop::main().scheduleTimer(changeCoalescing, [this] {
        changeTimer_.reset();
        NotificationCenter::defaultCenter().post(ChangedNotification);
    });
}

PhotoLibrary::ThumbnailQueue& PhotoLibrary::thumbnails()
{
    if (!thumbnails_) thumbnails_ = std::make_unique<ThumbnailQueue>();
    return *thumbnails_;
}

PhotoLibrary::Watcher& PhotoLibrary::watcher()
{
    if (!watcher_) watcher_ = std::make_unique<Watcher>(*this);
    return *watcher_;
}

} // namespace morvelt
