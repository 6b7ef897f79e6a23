#pragma once

#include "platform/services/PhotoAsset.h"
#include "platform/ui/ImageView.h"

#include <cstdint>
#include <memory>

namespace morvelt {

class CameraItemDelegate;

// One square photo tile with its check box at (2, 2, 25, 25). It names the photo it shows by its asset
// (none for a camera shot or a pasted photo until the library's save answers), so selection, preview,
// copy and drag never depend on the tile's position. Main thread only.
class CameraItem : public ImageView {
public:
    static std::shared_ptr<CameraItem> create() { return make<CameraItem>(); }
    ~CameraItem() override;

    static constexpr Rect checkBoxFrame{2, 2, 25, 25};
    // Where a touch counts as a check-box touch: the check box's frame with its size doubled.
    static constexpr Rect checkBoxTouchArea{2, 2, 50, 50};

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    std::shared_ptr<CameraItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CameraItemDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ImageView> checkBox() const { return checkBox_; }

    const PhotoAssetRef& asset() const { return asset_; }
    void setAsset(PhotoAssetRef asset);
    // A tile whose picture was given with it (a shot, a paste) keeps it; the others load their thumbnail
    // from the library while they are near the screen (see setThumbnailWanted).
    bool ownsPicture() const { return ownsPicture_; }
    void setOwnPicture(ImageRef picture);
    // Asks the library for the thumbnail, or lets it go and cancels a pending request. A failed
    // thumbnail leaves the tile blank.
    void setThumbnailWanted(bool wanted);
    bool holdsPicture() const { return image() != nullptr; }

    // Responder
    void touchesEnded(const TouchSet& touches, const Event& event) override;

protected:
    CameraItem() = default;
    void didInit() override;
    friend class View;

private:
    void cancelThumbnail();

    std::shared_ptr<ImageView> checkBox_;
    ImageRef checkBoxChecked_;
    ImageRef checkBoxUnchecked_;
    bool selected_ = false;
    std::weak_ptr<CameraItemDelegate> delegate_;
    PhotoAssetRef asset_;
    bool ownsPicture_ = false;
    bool wanted_ = false;
    uint64_t thumbnailRequest_ = 0;
};

} // namespace morvelt
