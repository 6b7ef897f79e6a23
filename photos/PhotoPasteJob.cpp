#include "photos/PhotoPasteJob.h"

#include "photos/CameraVC.h"

#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileObject.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/services/PhotoLibrary.h"

namespace morvelt {

std::shared_ptr<PhotoPasteJob> PhotoPasteJob::create(std::vector<std::shared_ptr<FileObject>> records,
                                                     FileSourceKind source,
                                                     std::weak_ptr<ClipboardSourceDelegate> sourceDelegate,
                                                     std::weak_ptr<CameraVC> screen)
{
    std::shared_ptr<PhotoPasteJob> job(new PhotoPasteJob());
    job->records_ = std::move(records);
    job->answered_.assign(job->records_.size(), false);
    job->source_ = source;
    job->sourceDelegate_ = std::move(sourceDelegate);
    job->screen_ = std::move(screen);
    return job;
}

void PhotoPasteJob::start()
{
    keepAlive_ = shared_from_this();
    // Copies: a source may answer at once, and every answer may end the job.
    const auto records = records_;
    for (const auto& record : records) {
        if (source_ == FileSourceKind::LocalFolders) {
            if (record->path()) {
                savePhoto(*record->path());
            } else {
                fileDidPasteToCache(record, std::nullopt);
            }
            continue;
        }
        auto source = sourceDelegate_.lock();
        if (!source) {
            // The source has gone: this item ends at once.
            sourceGone_ = true;
            fileDidPasteToCache(record, std::nullopt);
            continue;
        }
        // A source destroyed before it answered never will: its items end then.
        if (!sourceWatch_) {
            std::weak_ptr<PhotoPasteJob> weak = shared_from_this();
            sourceWatch_ = source->observeDestruction([weak] {
                if (auto self = weak.lock()) self->sourceDidGo();
            });
        }
        ClipboardManager::sharedManager().setDestDelegate(shared_from_this());
        source->needPasteToCacheFile(record);
    }
}

void PhotoPasteJob::sourceDidGo()
{
    sourceWatch_.reset();
    if (isDone()) return;
    sourceGone_ = true;
    // Copies: the last item ends the job and lets it go.
    auto self = shared_from_this();
    const auto records = records_;
    for (size_t i = 0; i < records.size(); ++i)
        if (!answered_[i]) fileDidPasteToCache(records[i], std::nullopt);
}

void PhotoPasteJob::fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path)
{
    // Each of our records is answered once; an answer for anything else is not ours.
    for (size_t i = 0; i < records_.size(); ++i) {
        if (answered_[i] || !file || !(*records_[i] == *file)) continue;
        answered_[i] = true;
        if (path) savePhoto(*path);
        else finishPastePhoto();
        return;
    }
}

void PhotoPasteJob::savePhoto(const std::string& path)
{
    queue_.push_back(path);
    if (inFlight_ < maxSavesInFlight) savePhotoFromQue();
}

void PhotoPasteJob::savePhotoFromQue()
{
    if (queue_.empty()) return;
    ++inFlight_;
    const std::string path = queue_.front();
    queue_.pop_front();
    std::weak_ptr<PhotoPasteJob> weak = shared_from_this();
    // Decoded on a worker within the decoder's pixel budget; a file that is no picture fails its item.
    globalQueue(QueuePriority::High).async([weak, path] {
        ImageDecoder decoder;
        std::shared_ptr<const Bitmap> picture = decodeRegularFile(path, decoder);
        mainQueue().async([weak, path, picture] {
            auto self = weak.lock();
            if (!self) return;
            if (!picture) {
                self->saveDidFinish(nullptr);
                return;
            }
            const std::string stem = Path::stringByDeletingPathExtension(Path::lastPathComponent(path));
            PhotoLibrary::shared().writeImageToSavedPhotosAlbum(picture, stem,
                                                                [weak](const PhotoAssetRef& asset, const auto&) {
                                                                    if (auto self = weak.lock())
                                                                        self->saveDidFinish(asset);
                                                                });
        });
    });
}

void PhotoPasteJob::saveDidFinish(const PhotoAssetRef& asset)
{
    if (asset)
        if (auto screen = screen_.lock()) screen->pastedPhotoSaved(asset);
    --inFlight_;
    finishPastePhoto();
    savePhotoFromQue();
}

void PhotoPasteJob::finishPastePhoto()
{
    ++finished_;
    if (finished_ < records_.size()) return;
    if (auto app = AppDelegate::shared()) app->hideProgressHUD(weak_from_this());
    // Items a gone source never answered failed: the user is told once.
    if (sourceGone_)
        if (auto app = AppDelegate::shared()) app->showQuickMesage(L("Failed to copy some files"));
    sourceWatch_.reset();
    // The clipboard may still name the job as its destination; it stays harmless there. Callers hold
    // their own reference while they run.
    auto last = std::move(keepAlive_);
}

} // namespace morvelt
