// The photo grid: life cycle, loading from the library, layout, selection, preview and the camera.
#include "photos/CameraVC.h"

#include "photos/CameraItem.h"

#include "shell/AppDelegate.h"
#include "shell/Notifications.h"
#include "shell/ToolBar.h"

#include "core/FileObject.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace morvelt {

CameraVC::CameraVC() : BasicVC(NavBarStyles::BackButton, true) {}

CameraVC::~CameraVC()
{
    // clean also bumps both generations, so worker answers still in flight find a mismatch and
    // return.
    clean();
}

void CameraVC::viewDidLoad()
{
    BasicVC::viewDidLoad();
    if (auto nc = navigationController()) nc->setNavigationBarHidden(true);
    // The collections are emptied before the scroll view is built, so nothing from an earlier load
    // of the view survives.
    items_.clear();
    thumbnailItems_.clear();
    selectedItems_.clear();
    assets_.clear();
    itemsToMove_.clear();
    customizeInterface();
    initScroll();

    auto self = sharedCameraVC();
    auto tap = TapGestureRecognizer::create();
    // Touches still reach the tiles, so a tile's touchesEnded runs alongside this recognizer.
    tap->setCancelsTouchesInView(false);
    tap->addTarget(self, &CameraVC::handleTapGesture);
    scroll_->addGestureRecognizer(tap);
    if (Device::current().isPad()) {
        auto pan = PanGestureRecognizer::create();
        pan->addTarget(self, &CameraVC::handlePanGesture);
        view()->addGestureRecognizer(pan);
    }
    // Loading needs scroll_ from initScroll, so that tiles are added as its subviews.
    loadItems();
}

void CameraVC::viewDidUnload()
{
    clean();
    BasicVC::viewDidUnload();
}

void CameraVC::viewDidAppear(bool animated)
{
    BasicVC::viewDidAppear(animated);
    // Registrations from an earlier appearance are dropped first, so repeated appearances never
    // register a handler twice.
    removeObservers();
    std::weak_ptr<CameraVC> weak = sharedCameraVC();
    // Each handler holds the controller weakly, so the notification center does not keep it alive;
    // a handler runs only while the controller exists.
    auto observe = [&](const char* name, std::function<void(CameraVC&, const Notification&)> handler) {
        observers_.push_back(NotificationCenter::defaultCenter().observe(name, [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) handler(*self, n);
        }));
    };
    observe(Device::OrientationDidChangeNotification, [](CameraVC& self, const Notification&) { self.resizeItems(); });
    observe(CLIPBOARD_CHANGE_NOTIFICATION, [](CameraVC& self, const Notification& n) { self.clipboardDidChange(n); });
    observe(Application::WillEnterForegroundNotification,
            [](CameraVC& self, const Notification&) { self.enterForeground(); });
    observe(PhotoLibrary::ChangedNotification,
            [](CameraVC& self, const Notification&) { self.alAssetsLibraryChanged(); });
    if (Device::current().isPad()) {
        observe(DRAG_FILES_NOTIFICATION, [](CameraVC& self, const Notification& n) { self.dragFilesNotification(n); });
        observe(COPY_NOTIFICATION, [](CameraVC& self, const Notification& n) { self.copyNotification(n); });
        observe(CHANGE_SPLIT_POSITION_NOTIFICATION, [](CameraVC& self, const Notification&) { self.resizeItems(); });
    }
    // The watch is kept only while the grid is on screen; removeObservers releases it together
    // with the observers.
    libraryWatch_ = PhotoLibrary::shared().watchChanges();
}

void CameraVC::viewDidDisappear(bool animated)
{
    BasicVC::viewDidDisappear(animated);
    removeObservers();
}

void CameraVC::removeObservers()
{
    observers_.clear();
    libraryWatch_.reset();
}

void CameraVC::clean()
{
    removeObservers();
    // Lifted tiles are put back before the tile lists are emptied.
    putLiftedTilesBack();
    items_.clear();
    thumbnailItems_.clear();
    selectedItems_.clear();
    popoverContentCCP_.reset();
    popoverControllerImagePicker_.reset();
    scroll_.reset();
    background_.reset();
    assets_.clear();
    itemsToMove_.clear();
    popoverControllerCCP_.reset();
    actionSheetCCP_.reset();
    removePreviewCopy();
    // Incremented rather than reset, so no earlier generation value can match again.
    ++loadGeneration_;
    ++previewGeneration_;
}

void CameraVC::customizeInterface()
{
    auto border = Image::named("cameraBorder");
    setImageBorder(border);
    const Color pattern = Color::withPattern(border->bitmap());
    navBar_->setBackgroundImage(Image::named("navBarBG"));
    navBar_->setIconImage(Image::named("cameraNavBarIcon"));
    navBar_->setBackButtonImage(Image::named("backBtnCamera"));
    navBar_->setViewModeButtonImage(Image::named("listBtnCamera"));
    navBar_->setSettingsButtonImage(Image::named("settingsBtnCamera"));
    navBar_->setPreviewButtonImage(Image::named("previewBtnCamera"));
    navBar_->setLabelText(L("Camera Roll"));
    navBar_->setSubLabelText(L("Camera"));
    navBar_->setLabelTextColor(pattern);
    if (!Device::current().isPad()) navBar_->setCustomButtonType(NavBarCustomButtonTypes::Preview);
    const char* tools[] = {"addBtnCamera",     "shareBtnCamera",  "ccpBtnCamera",
                           "archiveBtnCamera", "deleteBtnCamera", "helpBtnCamera"};
    // The tags run 0 to 5 and follow the order of the names in tools.
    for (int tag = 0; tag < 6; ++tag) toolBar_->setImage(Image::named(tools[tag]), tag);
    toolBar_->setButtonTitleColor(pattern);
    // Add is disabled on a device with no camera source.
    toolBar_->setEnabled(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera),
                         ToolBarBtnTags::Add);
}

void CameraVC::initScroll()
{
    const Rect bounds = view()->bounds();
    const double toolBar = toolBar_ ? toolBar_->frame().width() : 0;
    const Rect nav = navBar_->frame();
    // The grid is shifted right by the tool bar only when this is the master side. Its height
    // leaves out the nav bar and the top and bottom border image views.
    const Rect area{isMaster() ? toolBar : 0, nav.minY() + nav.height(), bounds.width() - toolBar,
                    bounds.height() - nav.height() - imgViewBottom_->frame().height() - imgViewTop_->frame().height()};
    background_ = ImageView::create(Image::named("tableBg"));
    background_->setFrame(area);
    background_->setAutoresizingMask(Autoresizing::FlexibleSize);
    view()->addSubview(background_);
    scroll_ = ScrollView::create(area);
    scroll_->setBackgroundColor(Color::clear());
    scroll_->setAutoresizingMask(Autoresizing::FlexibleSize);
    scroll_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(sharedCameraVC()));
    view()->addSubview(scroll_);
}

ImageRef CameraVC::thumbnailFromImage(const Bitmap& image)
{
    return Image::withBitmap(image.thumbnail(PhotoLibrary::thumbnailSide, PhotoLibrary::thumbnailBorder, 0));
}

std::shared_ptr<CameraItem> CameraVC::addItem(PhotoAssetRef asset, ImageRef picture)
{
    auto item = CameraItem::create();
    item->setAsset(std::move(asset));
    // A picture given here makes the tile own it, so later setAsset calls never replace it with a
    // library thumbnail.
    if (picture) item->setOwnPicture(std::move(picture));
    item->setDelegate(std::static_pointer_cast<CameraItemDelegate>(sharedCameraVC()));
    item->setContentMode(ContentMode::ScaleAspectFill);
    item->setClipsToBounds(true);
    // The tag is the tile's index when it is added; resizeItems renumbers the tags after removals.
    item->setTag(int(items_.size()));
    // After clean, scroll_ is null and the tile is only kept in items_.
    if (scroll_) scroll_->addSubview(item);
    items_.push_back(item);
    setNeedsResizeItems();
    return item;
}

void CameraVC::setNeedsResizeItems()
{
    // Many tiles come in one pass (a listing, a paste): the grid is laid out once after them.
    if (resizePending_) return;
    resizePending_ = true;
    std::weak_ptr<CameraVC> weak = sharedCameraVC();
    mainQueue().async([weak] {
        auto self = weak.lock();
        if (!self || !self->resizePending_) return;
        self->resizeItems();
    });
}

void CameraVC::loadItems()
{
    // Tiles and selection are rebuilt from scratch; selectedFilesDidModify is told that the
    // selection is now empty.
    assets_.clear();
    items_.clear();
    thumbnailItems_.clear();
    selectedItems_.clear();
    selectedFilesDidModify();
    if (scroll_)
        for (const auto& subview : std::vector<std::shared_ptr<View>>(scroll_->subviews()))
            subview->removeFromSuperview();
    auto app = appDelegate_.lock();
    if (app) app->showProgressHUDWithText(L("Loading"), weak_from_this());

    // A newer load raises the generation, so answers to an older enumeration return without adding
    // tiles.
    const uint64_t generation = ++loadGeneration_;
    std::weak_ptr<CameraVC> weak = sharedCameraVC();
    PhotoLibrary::shared().enumerateGroupsWithTypes(
        PhotoLibrary::GroupSavedPhotos,
        [weak, generation](const std::shared_ptr<PhotoAssetsGroup>& group) {
            auto self = weak.lock();
            if (!self || self->loadGeneration_ != generation) return;
            if (group) {
                // Each asset adds one tile and one entry in assets_, in the order the group gives
                // them.
                group->enumerateAssetsUsingBlock([&](const PhotoAssetRef& asset) {
                    if (!asset) return;
                    self->addItem(asset);
                    self->assets_.push_back(asset);
                });
            }
            // The progress display is hidden after each group answer, including a null group.
            if (auto app = self->appDelegate_.lock()) app->hideProgressHUD(self);
        },
        [weak, generation](const std::string& error) {
            Log::line("CameraVC", "load photos fail: " + error);
            auto self = weak.lock();
            if (!self || self->loadGeneration_ != generation) return;
            if (auto app = self->appDelegate_.lock()) app->hideProgressHUD(self);
        });
    // Lays out at once whatever already exists, since the enumeration may answer later.
    resizeItems();
}

void CameraVC::resizeItems()
{
    resizePending_ = false;
    if (!scroll_) return;
    const double width = scroll_->bounds().width();
    // Example: width 320 gives a side of 106, with columns at x 0, 106 and 212; the 2 points left
    // over stay empty.
    const double side = std::trunc(width / 3.0);
    for (size_t i = 0; i < items_.size(); ++i) {
        items_[i]->setTag(int(i));
        items_[i]->setFrame({double(i % 3) * side, double(i / 3) * side, side, side});
    }
    // The row count is size / 3 + 1. Example: 6 tiles give 3 rows, one of them empty; 7 tiles also
    // give 3 rows.
    scroll_->setContentSize({width, side * double(items_.size() / 3 + 1)});
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(true);
    updateVisibleThumbnails();
}

void CameraVC::updateVisibleThumbnails()
{
    if (!scroll_) return;
    const Rect visible = scroll_->bounds();
    // One screen above and one below the visible part keep their pictures.
    const Rect near{visible.minX(), visible.minY() - visible.height(), visible.width(), visible.height() * 3};
    // Only the tiles that held pictures and those of the rows near the screen can change: a scroll costs
    // what it shows, however long the grid.
    std::vector<std::shared_ptr<CameraItem>> candidates = std::move(thumbnailItems_);
    thumbnailItems_.clear();
    const double side = std::trunc(visible.width() / 3.0);
    if (side > 0 && !items_.empty()) {
        // Example: side 106 and a band from 100 to 1300 give rows 0 to 12, so indexes from 0 up to
        // 38, capped at the tile count. A band starting above the top is clamped to row 0.
        const double firstRow = std::max(0.0, std::floor(near.minY() / side));
        const double lastRow = std::max(0.0, std::floor(near.maxY() / side));
        const size_t last = std::min(items_.size(), size_t(lastRow + 1) * 3);
        for (size_t i = std::min(items_.size(), size_t(firstRow) * 3); i < last; ++i) candidates.push_back(items_[i]);
    }
    // Lifted tiles are always checked, so they keep their pictures while outside the grid.
    candidates.insert(candidates.end(), itemsToMove_.begin(), itemsToMove_.end());
    // The library decodes the newest request first: the visible tiles ask last.
    std::vector<CameraItem*> visibleItems;
    for (const auto& item : candidates) {
        const Rect frame = item->frame();
        // A tile that left the grid (a gone photo) lets its picture go; a lifted one keeps it.
        const bool lifted = item->superview() && item->superview() != scroll_;
        const bool wanted = lifted || (item->superview() && frame.intersects(near));
        // Tiles on screen are held back and asked after all the others.
        if (wanted && !lifted && frame.intersects(visible)) visibleItems.push_back(item.get());
        else item->setThumbnailWanted(wanted);
        // A tile can appear both in the old holders and in the rows, so the list is kept free of
        // duplicates.
        if (wanted && std::find(thumbnailItems_.begin(), thumbnailItems_.end(), item) == thumbnailItems_.end())
            thumbnailItems_.push_back(item);
    }
    for (auto* item : visibleItems) item->setThumbnailWanted(true);
}

void CameraVC::scrollViewDidScroll(ScrollView&)
{
    updateVisibleThumbnails();
}

// ---- Selection ----

void CameraVC::deselectAllItems()
{
    // Clears the check boxes before emptying the list, then reports the empty selection.
    for (const auto& item : selectedItems_) item->setSelected(false);
    selectedItems_.clear();
    selectedFilesDidModify();
}

void CameraVC::cameraItemDidTouch(CameraItem& item)
{
    // The shared pointer is what selectedItems_ holds, so comparisons and storage use it.
    auto tile = item.sharedAs<CameraItem>();
    // A plain touch replaces the whole selection with this tile, then previews it.
    deselectAllItems();
    selectedItems_.push_back(tile);
    tile->setSelected(true);
    selectedFilesDidModify();
    previewItem(*tile);
}

void CameraVC::cameraItemCheckBoxDidTouch(CameraItem& item)
{
    auto tile = item.sharedAs<CameraItem>();
    tile->setSelected(!tile->selected());
    // The find keeps the list free of duplicates whichever way the check box turned.
    auto found = std::find(selectedItems_.begin(), selectedItems_.end(), tile);
    if (tile->selected() && found == selectedItems_.end()) selectedItems_.push_back(tile);
    if (!tile->selected() && found != selectedItems_.end()) selectedItems_.erase(found);
    selectedFilesDidModify();
    // A check-box touch also previews the tile, whether it was checked or unchecked.
    previewItem(*tile);
}

void CameraVC::handleTapGesture(TapGestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureState::Ended || !scroll_) return;
    const Point p = recognizer.locationInView(scroll_.get());
    // A tap on any tile is left to the tile's own touch handling; only a tap on empty grid space
    // deselects everything.
    for (const auto& item : items_)
        if (item->frame().contains(p)) return;
    deselectAllItems();
}

// ---- Preview ----

void CameraVC::previewItem(CameraItem& item)
{
    if (!canPreviewFile()) return;
    auto app = appDelegate_.lock();
    const PhotoAssetRef asset = item.asset();
    // Without an asset, which is the case for a shot or paste not yet saved, nothing is previewed.
    if (!app || !asset) return; // a shot or a paste not yet saved has no photo to show
    // A unique file name in the app's cache folder, so previews never overwrite one another.
    const std::string path =
        Path::stringByAppendingPathComponent(*app->cache()->path(), AppDelegate::uniqString() + ".jpg");
    // The copy is made on a worker; a later tap wins and an outdated copy is removed.
    const uint64_t generation = ++previewGeneration_;
    std::weak_ptr<CameraVC> weak = sharedCameraVC();
    globalQueue(QueuePriority::High).async([weak, asset, path, generation] {
        // The full-resolution decode and the JPEG encode at quality 0.9 run off the main queue.
        auto picture = asset->fullResolutionImage();
        // A missing picture becomes an error result, so written stays false.
        auto data = picture ? picture->jpegData(0.9) : Result<std::string>(Error{"no picture", 0});
        const bool written = data && FileManager::createNewFile(path, *data);
        mainQueue().async([weak, path, generation, written] {
            auto self = weak.lock();
            // A copy written for an outdated tap, or for a controller that is gone, is deleted
            // here.
            if (!self || self->previewGeneration_ != generation) {
                if (written) (void)FileManager::removeItem(path);
                return;
            }
            // A failed write leaves the current preview and its copy as they are.
            if (!written) return;
            // The previous copy is deleted before the new path is kept.
            self->removePreviewCopy();
            self->previewCopyPath_ = path;
            UserInfo info;
            info.set(FILE_KEY, FileObject::fileWithPath(path));
            // Listeners get the copy as a file object under FILE_KEY; on a phone the preview is
            // shown here as well.
            NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, self.get(), info);
            if (!Device::current().isPad()) self->showPreviewOnPhone();
        });
    });
}

void CameraVC::removePreviewCopy()
{
    // A failure to delete is ignored, and the path is forgotten in any case.
    if (previewCopyPath_) (void)FileManager::removeItem(*previewCopyPath_);
    previewCopyPath_.reset();
}

// ---- Camera ----

void CameraVC::newImage()
{
    auto picker = ImagePickerController::create();
    picker->setSourceType(ImagePickerSourceType::Camera);
    picker->setDelegate(std::static_pointer_cast<ImagePickerControllerDelegate>(sharedCameraVC()));
    if (Device::current().isPad()) {
        auto add = toolBar_->btnAdd();
        // The Add button's frame is converted into this view's coordinates to anchor the popover.
        const Rect from = add->superview()->convertRectToView(add->frame(), view().get());
        popoverControllerImagePicker_ = PopoverController::create(picker);
        popoverControllerImagePicker_->setDelegate(
            std::static_pointer_cast<PopoverControllerDelegate>(sharedCameraVC()));
        popoverControllerImagePicker_->presentPopoverFromRect(from, *view(), PopoverArrowDirection::Any, true);
    } else if (auto app = appDelegate_.lock(); app && app->window() && app->window()->rootViewController()) {
        // On a phone the picker is presented only when a window with a root view controller
        // exists; otherwise nothing is shown.
        app->window()->rootViewController()->presentViewController(picker, true);
    }
}

void CameraVC::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker, const UserInfo& info)
{
    // Both the pointer to the entry and the bitmap it holds must be non-null.
    const auto* picture = info.get<std::shared_ptr<const Bitmap>>(ImagePickerController::OriginalImageKey);
    if (picture && *picture) {
        // The tile shows at once; the save gives it its asset.
        auto tile = addItem(nullptr, thumbnailFromImage(**picture));
        std::weak_ptr<CameraItem> weakTile = tile;
        // If the tile is gone before the save answers, or the save gives no asset, the tile stays
        // without an asset.
        PhotoLibrary::shared().writeImageToSavedPhotosAlbum(*picture, L("photo"),
                                                            [weakTile](const PhotoAssetRef& asset, const auto&) {
                                                                if (auto tile = weakTile.lock(); tile && asset)
                                                                    tile->setAsset(asset);
                                                            });
    }
    // The Add button is deselected whether or not a picture came back.
    toolBar_->setSelected(false, ToolBarBtnTags::Add);
    closeImagePicker(picker);
}

void CameraVC::imagePickerControllerDidCancel(ImagePickerController& picker)
{
    toolBar_->setSelected(false, ToolBarBtnTags::Add);
    closeImagePicker(picker);
}

void CameraVC::closeImagePicker(ImagePickerController& picker)
{
    if (Device::current().isPad()) {
        // On a pad only the popover is dismissed; on a phone the presenting controller dismisses
        // the picker.
        if (popoverControllerImagePicker_) popoverControllerImagePicker_->dismissPopoverAnimated(true);
    } else if (auto presenter = picker.presentingViewController()) {
        presenter->dismissViewController(true);
    }
}

// ---- Library change ----

void CameraVC::alAssetsLibraryChanged()
{
    std::weak_ptr<CameraVC> weak = sharedCameraVC();
    PhotoLibrary::shared().enumerateGroupsWithTypes(
        PhotoLibrary::GroupSavedPhotos,
        [weak](const std::shared_ptr<PhotoAssetsGroup>& group) {
            auto self = weak.lock();
            if (!self || !group) return;
            // assets_ is replaced with the group's current list before the tiles are matched
            // against it.
            self->assets_ = group->assets();
            std::unordered_map<std::string, PhotoAssetRef> byIdentity;
            // On duplicate identities emplace keeps the first asset.
            for (const auto& asset : self->assets_) byIdentity.emplace(asset->identity(), asset);
            // Tiles of photos that are gone leave the grid and the selection; the others follow changes.
            std::vector<std::shared_ptr<CameraItem>> kept;
            for (const auto& item : self->items_) {
                // Tiles without an asset, which are unsaved shots, are always kept.
                if (!item->asset()) {
                    kept.push_back(item);
                    continue;
                }
                auto found = byIdentity.find(item->asset()->identity());
                if (found != byIdentity.end()) {
                    // The fresh asset replaces the old one; a changed time or size makes the tile
                    // drop and reload its thumbnail.
                    item->setAsset(found->second);
                    kept.push_back(item);
                    continue;
                }
                // The removed tile may still sit in thumbnailItems_; with no superview, the next
                // update releases its picture.
                item->removeFromSuperview();
                auto selected = std::find(self->selectedItems_.begin(), self->selectedItems_.end(), item);
                if (selected != self->selectedItems_.end()) self->selectedItems_.erase(selected);
            }
            // kept only ever drops tiles, so an equal size means nothing was removed and the grid
            // is left as it is.
            if (kept.size() != self->items_.size()) {
                self->items_ = std::move(kept);
                self->selectedFilesDidModify();
                self->setNeedsResizeItems();
            }
        },
        [weak](const std::string& error) {
            Log::line("CameraVC", "re enumerate assets fail: " + error);
            // On failure assets_ is emptied, but the tiles stay on the grid.
            if (auto self = weak.lock()) self->assets_.clear();
        });
}

// ---- Leaving ----

void CameraVC::backButtonClick()
{
    // On a phone an open preview is closed first, and the grid stays.
    if (!Device::current().isPad() && isPreviewShownOnPhone()) {
        hidePreviewOnPhone();
        return;
    }
    if (auto nc = navigationController()) nc->popViewController(true);
}

void CameraVC::clickedNavBarIcon(const Rect&)
{
    // The nav bar icon acts as the back button.
    backButtonClick();
}

void CameraVC::enterForeground()
{
    // Returning to the foreground leaves the grid without animation.
    if (auto nc = navigationController()) nc->popViewController(false);
}

} // namespace morvelt
