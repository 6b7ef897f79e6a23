#pragma once

#include "photos/CameraItemDelegate.h"

#include "shell/BasicVC.h"
#include "shell/PopoverContentDelegate.h"

#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileSet.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/PhotoAsset.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/ScrollViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class ActionSheet;
class CameraItem;
class ImageView;
class PanGestureRecognizer;
class PhotoAssetsGroup;
class PhotoPasteJob;
class PopoverContent;
class PopoverController;
class ScrollView;
class TapGestureRecognizer;

// The photo browser ("Camera Roll"): the library's saved photos as a grid of square tiles, three to a
// row, with selection, preview, the camera, the copy-and-paste menu and the iPad drag; a clipboard
// source (store 2) and a destination that saves pasted images into the library.
//
// Tiles are made from the library's listing without pictures; a tile holds its thumbnail only while it
// lies within one screen of the visible part of the grid. Every tile names its photo by its asset, so a
// library change (which drops the tiles of gone photos) never makes a tile stand for another photo.
//
// The class is split over CameraVC.cpp (life cycle, loading, layout, selection, preview, camera) and
// CameraVCActions.cpp (tool bar, menu, clipboard both ways, drag). Make it with create().
// Main thread only.
class CameraVC : public BasicVC,
                 public CameraItemDelegate,
                 public ScrollViewDelegate,
                 public ImagePickerControllerDelegate,
                 public PopoverContentDelegate,
                 public PopoverControllerDelegate,
                 public ActionSheetDelegate,
                 public MailComposeViewControllerDelegate,
                 public ClipboardDestinationDelegate,
                 public ClipboardSourceDelegate {
public:
    static std::shared_ptr<CameraVC> create() { return std::make_shared<CameraVC>(); }
    // init: the base screen with navigation-bar style 2 and a tool bar.
    CameraVC();
    ~CameraVC() override;

    const std::vector<std::shared_ptr<CameraItem>>& items() const { return items_; }
    const std::vector<std::shared_ptr<CameraItem>>& selectedItems() const { return selectedItems_; }
    const std::vector<PhotoAssetRef>& assets() const { return assets_; }
    std::shared_ptr<ScrollView> scroll() const { return scroll_; }
    const std::vector<std::shared_ptr<CameraItem>>& itemsToMove() const { return itemsToMove_; }
    std::shared_ptr<PopoverContent> popoverContentCCP() const { return popoverContentCCP_; }
    std::shared_ptr<PopoverController> popoverControllerImagePicker() const { return popoverControllerImagePicker_; }
    // The file of the last preview copy (none before the first).
    const std::optional<std::string>& previewCopyPath() const { return previewCopyPath_; }

    void customizeInterface();
    void initScroll();
    // Appends one tile for `asset` (none: a shot or a pasted photo) showing `picture` when given; the
    // grid is laid out once in the next run-loop pass.
    std::shared_ptr<CameraItem> addItem(PhotoAssetRef asset, ImageRef picture = nullptr);
    void loadItems();
    void resizeItems();
    // Gives the tiles near the visible area their thumbnails and lets the others go.
    void updateVisibleThumbnails();
    void deselectAllItems();
    void previewItem(CameraItem& item);
    void newImage();
    void alAssetsLibraryChanged();
    void handleTapGesture(TapGestureRecognizer& recognizer);
    void enterForeground();
    void clean();

    // The thumbnail rule: the picture covering a 100-pixel square inside a 2-pixel transparent frame.
    static ImageRef thumbnailFromImage(const Bitmap& image);

    // ---- Actions (CameraVCActions.cpp) ----
    // Mails the selected photos, each a JPEG "photo.jpg" of type image/jpeg, encoded on a worker.
    void sendSelectedImages();
    void selectedFilesDidModify();
    void clipboardDidChange(const Notification& notification);
    // The assets of the selected tiles in selection order (tiles without an asset are left out).
    std::vector<PhotoAssetRef> selectedAssets() const;
    // One record per selected asset: ID "i", name "photo <i + 1>.jpg".
    FileSet selectedFiles() const;
    void copySelectedPhotos();
    // The clipboard's records that are images, and 0 (none), 1 (all) or 2 (some). The clipboard keeps
    // every record.
    struct Filtered {
        int answer;
        FileSet images;
    };
    static Filtered filterClipBoard();
    void pasteFromClipBoard();
    // The paste job now running from this screen (none when idle).
    std::shared_ptr<PhotoPasteJob> pasteJob() const { return pasteJob_.lock(); }
    // Adds the tile of a photo the paste job saved; its thumbnail comes from the library.
    void pastedPhotoSaved(const PhotoAssetRef& asset);
    std::shared_ptr<PopoverController> popoverControllerCCP();
    std::shared_ptr<ActionSheet> actionSheetCCP();
    void dragFilesNotification(const Notification& notification);
    void copyNotification(const Notification& notification);
    void handlePanGesture(PanGestureRecognizer& recognizer);
    // Photos encoded at once for other stores, across every photo browser.
    static constexpr int maxSourceEncodes = 2;

    // ViewController
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // NavBarDelegate
    void backButtonClick() override;
    void clickedNavBarIcon(const Rect& iconFrame) override;

    // ToolBarBtnDelegate
    void clickedBtn(int tag) override;

    // CameraItemDelegate
    void cameraItemDidTouch(CameraItem& item) override;
    void cameraItemCheckBoxDidTouch(CameraItem& item) override;

    // ScrollViewDelegate
    void scrollViewDidScroll(ScrollView& scrollView) override;

    // ImagePickerControllerDelegate
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                            const UserInfo& info) override;
    void imagePickerControllerDidCancel(ImagePickerController& picker) override;

    // PopoverContentDelegate
    std::optional<std::string> textForBtnAtIndex(int index, PopoverContent& content) override;
    bool implementsClickedBtnAtIndex() const override { return true; }
    void clickedBtnAtIndex(int index, PopoverContent& content) override;

    // PopoverControllerDelegate
    bool popoverControllerShouldDismissPopover(PopoverController& popover) override;

    // ActionSheetDelegate
    void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) override;

    // MailComposeViewControllerDelegate
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, MailComposeResult result,
                                                  const std::optional<Error>& error) override;

    // ClipboardSourceDelegate
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override;
    void needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                               bool overWrite) override;

private:
    std::shared_ptr<CameraVC> sharedCameraVC() { return std::static_pointer_cast<CameraVC>(sharedController()); }
    void setNeedsResizeItems();
    void removeObservers();
    void closeImagePicker(ImagePickerController& picker);
    void removePreviewCopy();
    void putLiftedTilesBack();
    // The selection to the clipboard, as records and assets, with this screen as the source.
    void putSelectionOnClipboard();
    // The asset our last copy's record names, or none for a bad ID or a folder.
    PhotoAssetRef copiedAsset(const FileObject& file) const;

    std::vector<std::shared_ptr<CameraItem>> items_;
    // The tiles asked to hold their pictures by the last update of the visible part.
    std::vector<std::shared_ptr<CameraItem>> thumbnailItems_;
    std::vector<std::shared_ptr<CameraItem>> selectedItems_;
    std::vector<PhotoAssetRef> assets_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<ImageView> background_;
    std::shared_ptr<PopoverController> popoverControllerImagePicker_;
    std::shared_ptr<PopoverContent> popoverContentCCP_;
    std::vector<std::shared_ptr<CameraItem>> itemsToMove_;
    Point previousMoveLocation_;
    std::shared_ptr<PopoverController> popoverControllerCCP_;
    std::shared_ptr<ActionSheet> actionSheetCCP_;

    // What the last copy or drag put on the clipboard: the source side answers from these, whatever the
    // grid or the clipboard's userInfo hold by then.
    std::vector<PhotoAssetRef> copiedAssets_;
    std::weak_ptr<PhotoPasteJob> pasteJob_;
    std::vector<NotificationToken> observers_;
    std::shared_ptr<void> libraryWatch_;
    bool resizePending_ = false;
    uint64_t loadGeneration_ = 0;
    uint64_t previewGeneration_ = 0;
    std::optional<std::string> previewCopyPath_;
};

} // namespace morvelt
