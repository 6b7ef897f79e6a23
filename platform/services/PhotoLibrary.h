#pragma once

#include "platform/foundation/Result.h"
#include "platform/services/PhotoAsset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class Bitmap;
class ImageDecoder;
class Timer;

// One group of the library: the saved photos, listed once when the group was handed out.
class PhotoAssetsGroup {
public:
    explicit PhotoAssetsGroup(std::vector<PhotoAssetRef> assets) : assets_(std::move(assets)) {}

    const std::vector<PhotoAssetRef>& assets() const { return assets_; }
    // Calls `block` with every asset in the group's order, then once with none. Main thread.
    void enumerateAssetsUsingBlock(const std::function<void(const PhotoAssetRef&)>& block) const;

private:
    std::vector<PhotoAssetRef> assets_;
};

// The photo library: the regular, decodable pictures of the photo-library folder (PhotoLibraryFolder),
// not its subfolders. Its one group, the saved photos, is the folder's own files in modification-time
// order (then name). Listing, decoding and saving run on workers; every block and completion is called
// on the main thread. One object per process (shared()); main thread only unless a member says so.
class PhotoLibrary {
public:
    static constexpr int32_t GroupSavedPhotos = 16;
    // Posted on the main thread (no sender) a quarter second after the folder last changed, while
    // someone watches (watchChanges), and after every save of ours.
    static constexpr const char* ChangedNotification = "ALAssetsLibraryChangedNotification";
    static constexpr double changeCoalescing = 0.25;
    // The thumbnail rule: the picture covering a 100-pixel square inside a transparent 2-pixel frame.
    static constexpr int thumbnailSide = 100;
    static constexpr int thumbnailBorder = 2;
    static constexpr size_t thumbnailCacheSize = 256;

    static PhotoLibrary& shared();

    // The folder's assets in the library's order; a missing folder is empty, an unreadable one fails.
    // Any thread.
    static Result<std::vector<PhotoAssetRef>> listAssets(const std::string& folder);

    // Lists on a worker, then calls `block` with the saved-photos group (when `types` asks for it) and
    // once more with none; an unreadable folder calls `failure` instead.
    using GroupBlock = std::function<void(const std::shared_ptr<PhotoAssetsGroup>&)>;
    using FailureBlock = std::function<void(const std::string& error)>;
    void enumerateGroupsWithTypes(int32_t types, GroupBlock block, FailureBlock failure);

    // The asset's thumbnail (none when it does not decode). A cached one is answered at once, before
    // this returns, and the answer is 0; otherwise the answer identifies the request, which runs on one
    // of at most min(cores, 4) decoding threads, newest request first.
    using ThumbnailBlock = std::function<void(std::shared_ptr<const Bitmap>)>;
    uint64_t requestThumbnail(const PhotoAssetRef& asset, ThumbnailBlock block);
    // The block of a cancelled request is never called; a request not started is dropped.
    void cancelThumbnailRequest(uint64_t request);
    // Thumbnail requests not yet answered (tests wait for 0).
    size_t pendingThumbnails() const;
    // The thumbnail made from an asset file, on the calling thread (the workers' job; benchmarks).
    static std::shared_ptr<const Bitmap> makeThumbnail(const PhotoAsset& asset);
    // The same with the caller's decoder (made with ImageDecoder::Covering{thumbnailSide}), which tells
    // afterwards what the decode allocated.
    static std::shared_ptr<const Bitmap> makeThumbnail(const PhotoAsset& asset, ImageDecoder& decoder);

    // Encodes `image` (JPEG of quality 0.9; PNG when any pixel is not opaque, so transparency survives)
    // and creates it exclusively as "<stem>.jpg" or ".png" in the library folder (made when missing),
    // numbered when the name is taken; never replacing. Answers the new file's path. Any thread.
    static Result<std::string> saveImage(const Bitmap& image, const std::string& stem);
    // The same under "IMG_<date>_<time>", as cameras name their pictures.
    static Result<std::string> saveImage(const Bitmap& image);
    // Whether any pixel is less than fully opaque.
    static bool hasTransparency(const Bitmap& image);

    // saveImage on a worker; `completion` runs on the main queue with its answer (the platform's
    // write-to-saved-photos-album with a completion). Posts the change notice.
    using Completion = std::function<void(Result<std::string> saved)>;
    static void writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, Completion completion);

    // Saves under `stem` ("photo" when it is no safe name) on a worker; the completion (main queue) gets
    // the new asset, or none and the error. Posts the change notice.
    using SaveCompletion = std::function<void(const PhotoAssetRef& asset, const std::optional<std::string>& error)>;
    void writeImageToSavedPhotosAlbum(std::shared_ptr<const Bitmap> image, const std::string& stem,
                                      SaveCompletion completion);

    // Keeps the folder watched while the answer lives; changes post ChangedNotification.
    [[nodiscard]] std::shared_ptr<void> watchChanges();
    // Schedules one coalesced ChangedNotification.
    void noteChange();
    bool changeNoticePending() const { return !changeTimer_.expired(); }
    // Folder events the watch has read so far (tests wait for theirs before moving the clock).
    size_t changeEventsSeen() const;

private:
    PhotoLibrary();
    ~PhotoLibrary();
    class ThumbnailQueue;
    class Watcher;
    ThumbnailQueue& thumbnails();
    void shutdown();
    Watcher& watcher();

    std::unique_ptr<ThumbnailQueue> thumbnails_;
    std::unique_ptr<Watcher> watcher_;
    // The run loop owns the timer; one dropped by the loop counts as not pending.
    std::weak_ptr<Timer> changeTimer_;
};

} // namespace morvelt
