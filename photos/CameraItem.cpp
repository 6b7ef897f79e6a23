/*
 * Shows one photo tile, either a picture handed to it or a thumbnail it requests from the shared
 * photo library, and tells its delegate where a touch ended. The id of a pending request lives in
 * thumbnailRequest_. setAsset, setOwnPicture and setThumbnailWanted pass through cancelThumbnail
 * before changing the picture. Once ownsPicture_ is set, no library load starts again.
 */
#include "photos/CameraItem.h"

#include "photos/CameraItemDelegate.h"

#include "platform/graphics/Bitmap.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace morvelt {

CameraItem::~CameraItem()
{
    // Stops a pending request for a tile that is going away.
    cancelThumbnail();
}

void CameraItem::didInit()
{
    ImageView::didInit();
    checkBoxChecked_ = Image::named("checkboxCheked");
    checkBoxUnchecked_ = Image::named("checkboxUNcheked");
    checkBox_ = ImageView::create(checkBoxFrame);
    addSubview(checkBox_);
    setSelected(false);
    setUserInteractionEnabled(true);
}

void CameraItem::setSelected(bool selected)
{
    selected_ = selected;
    checkBox_->setImage(selected ? checkBoxChecked_ : checkBoxUnchecked_);
}

void CameraItem::setAsset(PhotoAssetRef asset)
{
    // A null on either side counts as a change; so does a differing modification time or file
    // size. A new reference to an unchanged photo keeps its thumbnail.
    const bool changed = !asset_ || !asset || asset_->modificationTime() != asset->modificationTime() ||
        asset_->fileSize() != asset->fileSize();
    asset_ = std::move(asset);
    if (!changed || ownsPicture_) return;
    // The file changed: its old thumbnail no longer shows it.
    cancelThumbnail();
    setImage(nullptr);
    // Clearing the image made holdsPicture false, so a wanted tile asks again at once.
    if (wanted_) setThumbnailWanted(true);
}

void CameraItem::setOwnPicture(ImageRef picture)
{
    cancelThumbnail();
    ownsPicture_ = true;
    setImage(std::move(picture));
}

void CameraItem::setThumbnailWanted(bool wanted)
{
    wanted_ = wanted;
    // wanted_ is still recorded, but a tile with its own picture never loads from the library.
    if (ownsPicture_) return;
    if (!wanted) {
        cancelThumbnail();
        setImage(nullptr);
        return;
    }
    if (holdsPicture() || thumbnailRequest_ || !asset_) return;
    std::weak_ptr<CameraItem> weak = sharedAs<CameraItem>();
    // 0 comes back when the cache answered before the call returned.
    thumbnailRequest_ =
        PhotoLibrary::shared().requestThumbnail(asset_, [weak](std::shared_ptr<const Bitmap> thumbnail) {
            auto self = weak.lock();
            if (!self) return;
            // The id is cleared before the picture is set, so a later want can ask again. A
            // thumbnail that arrives after the tile stopped wanting it is dropped.
            self->thumbnailRequest_ = 0;
            if (thumbnail && self->wanted_) self->setImage(Image::withBitmap(std::move(thumbnail)));
        });
}

void CameraItem::cancelThumbnail()
{
    if (thumbnailRequest_) PhotoLibrary::shared().cancelThumbnailRequest(thumbnailRequest_);
    thumbnailRequest_ = 0;
}

void CameraItem::touchesEnded(const TouchSet& touches, const Event&)
{
    auto d = delegate();
    if (!d || touches.empty()) return;
    // Only the first touch of the set decides which delegate call is made.
    const Point p = touches.front()->locationInView(this);
    // The check box's own frame doubled; left and top edges inside, right and bottom outside.
    if (checkBoxTouchArea.contains(p)) d->cameraItemCheckBoxDidTouch(*this);
    else d->cameraItemDidTouch(*this);
}

} // namespace morvelt
