#pragma once

#include "core/ClipboardDestinationDelegate.h"
#include "core/FileSourceKind.h"

#include "platform/services/PhotoAsset.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class CameraVC;
class ClipboardSourceDelegate;
class FileObject;

// One paste of image files into the photo library. It owns the records it pastes (a filtered copy of the
// clipboard's), its save queue, its in-flight count and its count of finished items. Local files are
// saved directly; other stores are asked for a cached copy first, with the job as the clipboard's
// destination delegate. Every record ends exactly once, also when its source is destroyed before it
// answered (the user is then told that some files failed); after the last, the progress overlay hides,
// also when the screen has gone. Saved photos become tiles only on a screen still alive. Keeps itself alive
// until it ends. Main thread only.
class PhotoPasteJob : public ClipboardDestinationDelegate, public std::enable_shared_from_this<PhotoPasteJob> {
public:
    static constexpr int maxSavesInFlight = 4;

    static std::shared_ptr<PhotoPasteJob> create(std::vector<std::shared_ptr<FileObject>> records,
                                                 FileSourceKind source,
                                                 std::weak_ptr<ClipboardSourceDelegate> sourceDelegate,
                                                 std::weak_ptr<CameraVC> screen);
    void start();

    size_t finished() const { return finished_; }
    int savesInFlight() const { return inFlight_; }
    bool isDone() const { return finished_ >= records_.size(); }

    // ClipboardDestinationDelegate
    void fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path) override;

private:
    PhotoPasteJob() = default;
    void savePhoto(const std::string& path);
    void savePhotoFromQue();
    void saveDidFinish(const PhotoAssetRef& asset);
    void finishPastePhoto();
    // The source was destroyed: the items it has not answered end as failed.
    void sourceDidGo();

    std::vector<std::shared_ptr<FileObject>> records_;
    std::vector<bool> answered_;
    FileSourceKind source_ = FileSourceKind::LocalFolders;
    std::weak_ptr<ClipboardSourceDelegate> sourceDelegate_;
    std::weak_ptr<CameraVC> screen_;
    std::deque<std::string> queue_;
    int inFlight_ = 0;
    size_t finished_ = 0;
    bool sourceGone_ = false; // some item ended because its source had gone
    std::shared_ptr<void> sourceWatch_; // while asked items may be outstanding
    std::shared_ptr<PhotoPasteJob> keepAlive_;
};

} // namespace morvelt
