// The photo browser's actions: tool bar, the copy-and-paste menu, the clipboard as source and as
// destination, and the iPad drag to the other pane.
#include "photos/CameraVC.h"

#include "photos/CameraItem.h"
#include "photos/PhotoPasteJob.h"

#include "shell/AppDelegate.h"
#include "shell/Notifications.h"
#include "shell/PopoverContent.h"
#include "shell/TQRSplitViewController.h"
#include "shell/ToolBar.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace morvelt {

namespace {

// Bounds the full-size photos decoded and encoded at once for other stores, across every browser.
class EncodeSlots {
public:
    // Blocks until fewer than maxSourceEncodes (2) slots are taken, then takes one. For example,
    // with two photos already encoding, a third worker waits on free_ until one of them calls
    // release.
    void acquire()
    {
        std::unique_lock lock(mutex_);
        free_.wait(lock, [this] { return used_ < CameraVC::maxSourceEncodes; });
        ++used_;
    }
    // Frees a slot under the lock, then wakes one waiter after unlocking, so the woken worker can
    // take the mutex at once.
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            --used_;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    int used_ = 0;
};

EncodeSlots& encodeSlots()
{
    // Made once on first use and never freed, so a worker still encoding on a background queue
    // never finds the slots destroyed by static teardown.
    static EncodeSlots* slots = new EncodeSlots();
    return *slots;
}

// The photo as JPEG of quality 0.9, upright; an error when it is gone or does not decode. Any thread.
Result<std::string> encodePhoto(const PhotoAsset& asset)
{
    // The slot is held across both decoding and encoding, so no more than two full-size pictures
    // are in memory for this purpose at any time.
    encodeSlots().acquire();
    auto picture = asset.fullResolutionImage();
    // A missing full-resolution picture becomes an Error with text "no picture" and code 0. A
    // decode failure is reported by jpegData itself.
    Result<std::string> data = picture ? picture->jpegData(0.9) : Result<std::string>(Error{"no picture", 0});
    // The decoded picture is dropped before the slot is released, so its memory is gone before the
    // next waiting worker starts decoding.
    picture.reset();
    encodeSlots().release();
    return data;
}

bool canSendMail()
{
    return MailComposeViewController::canSendMail();
}

} // namespace

// ---- Tool bar ----

void CameraVC::clickedBtn(int tag)
{
    // Each case marks its button selected before acting. The dismiss callbacks (popover, action
    // sheet, mail) clear that mark later, not this method.
    switch (tag) {
    case ToolBarBtnTags::Add:
        toolBar_->setSelected(true, ToolBarBtnTags::Add);
        newImage();
        break;
    case ToolBarBtnTags::Share:
        toolBar_->setSelected(true, ToolBarBtnTags::Share);
        sendSelectedImages();
        break;
    case ToolBarBtnTags::Copy:
        toolBar_->setSelected(true, ToolBarBtnTags::Copy);
        if (Device::current().isPad()) {
            auto button = toolBar_->btnCCP();
            // The button's frame is converted from its superview into this screen's view, because
            // the popover is presented in view().
            const Rect from = button->superview()->convertRectToView(button->frame(), view().get());
            popoverControllerCCP()->presentPopoverFromRect(from, *view(), PopoverArrowDirection::Any, true);
        } else {
            actionSheetCCP()->showInView(*view());
        }
        break;
    default: break;
    }
}

void CameraVC::selectedFilesDidModify()
{
    // Nothing happens before the tool bar exists. Copy stays usable with a selection (to copy) or
    // with a non-free clipboard (to paste). Share also needs the device to send mail.
    if (!toolBar_) return;
    const bool hasSelection = !selectedItems_.empty();
    toolBar_->setEnabled(hasSelection || !ClipboardManager::sharedManager().isFree(), ToolBarBtnTags::Copy);
    toolBar_->setEnabled(hasSelection && canSendMail(), ToolBarBtnTags::Share);
}

void CameraVC::clipboardDidChange(const Notification&)
{
    if (!toolBar_) return;
    // Only Copy depends on the clipboard, so Share is left as it is.
    toolBar_->setEnabled(!ClipboardManager::sharedManager().isFree() || !selectedItems_.empty(), ToolBarBtnTags::Copy);
}

// ---- The copy-and-paste menu ----

std::shared_ptr<PopoverController> CameraVC::popoverControllerCCP()
{
    // The popover is built once and reused. Both the content and the controller report back to
    // this screen through its shared pointer.
    if (!popoverControllerCCP_) {
        popoverContentCCP_ = PopoverContent::create(PopoverContentStyles::Row);
        popoverContentCCP_->setDelegate(std::static_pointer_cast<PopoverContentDelegate>(sharedCameraVC()));
        popoverContentCCP_->setBtnSize({75, 25});
        popoverContentCCP_->setBtnBackgroundImage(Image::named("ToolbarDarkPopoverBtn"));
        popoverContentCCP_->setBtnBackgroundImagePush(Image::named("ToolbarDarkPopoverBtnPush"));
        popoverContentCCP_->setDividerImage(Image::named("ToolbarDarkPopoverDivider"));
        popoverContentCCP_->setTextColor(Color::whiteColor());
        popoverControllerCCP_ = PopoverController::create(popoverContentCCP_);
        popoverControllerCCP_->setDelegate(std::static_pointer_cast<PopoverControllerDelegate>(sharedCameraVC()));
        popoverControllerCCP_->setPopoverBackgroundViewClass(PopoverBgViewToolbarDark);
    }
    // One button for Copy when tiles are selected, plus one for Paste when the clipboard holds
    // records. For example, a selection with a free clipboard gives 1, a selection with a full
    // clipboard gives 2. Setup and the content size are redone on every call, so the popover
    // matches the current state.
    const int count = (selectedItems_.empty() ? 0 : 1) + (ClipboardManager::sharedManager().isFree() ? 0 : 1);
    popoverContentCCP_->setBtnCount(count);
    popoverContentCCP_->setup();
    popoverControllerCCP_->setPopoverContentSize(popoverContentCCP_->view()->frame().size, true);
    return popoverControllerCCP_;
}

std::optional<std::string> CameraVC::textForBtnAtIndex(int index, PopoverContent& content)
{
    if (&content != popoverContentCCP_.get()) return std::nullopt;
    const bool clipboardHolds = !ClipboardManager::sharedManager().isFree();
    // With one button, its title depends on which condition produced it. With two buttons, the
    // order is Copy then Paste, matching the count above. Titles come from the state at the time
    // of asking, not when the popover was built.
    switch (content.btnCount()) {
    case 1:
        if (!selectedItems_.empty()) return L("Copy");
        if (clipboardHolds) return L("Paste");
        return std::nullopt;
    case 2:
        if (index == 0) return L("Copy");
        if (index == 1) return L("Paste");
        return std::nullopt;
    default: return std::nullopt;
    }
}

void CameraVC::clickedBtnAtIndex(int index, PopoverContent& content)
{
    if (&content != popoverContentCCP_.get()) return;
    // The action is chosen by title, not by index, so index 0 means Copy or Paste depending on the
    // layout.
    const auto title = textForBtnAtIndex(index, content);
    if (title == L("Copy")) copySelectedPhotos();
    if (title == L("Paste")) pasteFromClipBoard();
    if (auto popover = popoverControllerCCP_) {
        // The dismiss callback is called here before dismissing from code, so the Copy button gets
        // deselected on this path as well.
        if (auto delegate = popover->delegate()) delegate->popoverControllerShouldDismissPopover(*popover);
        popover->dismissPopoverAnimated(true);
    }
}

bool CameraVC::popoverControllerShouldDismissPopover(PopoverController& popover)
{
    // Whichever of this screen's popovers closes, its own tool-bar button is deselected. True is
    // always returned, so neither popover refuses to close.
    if (&popover == popoverControllerCCP_.get()) toolBar_->setSelected(false, ToolBarBtnTags::Copy);
    if (&popover == popoverControllerImagePicker_.get()) toolBar_->setSelected(false, ToolBarBtnTags::Add);
    return true;
}

std::shared_ptr<ActionSheet> CameraVC::actionSheetCCP()
{
    // A new sheet is built each time, so its buttons follow the current selection and clipboard.
    // Cancel is always added last and marked as the cancel button.
    actionSheetCCP_ = ActionSheet::create("", std::static_pointer_cast<ActionSheetDelegate>(sharedCameraVC()));
    actionSheetCCP_->setActionSheetStyle(ActionSheetStyle::BlackOpaque);
    if (!selectedItems_.empty()) actionSheetCCP_->addButtonWithTitle(L("Copy"));
    if (!ClipboardManager::sharedManager().isFree()) actionSheetCCP_->addButtonWithTitle(L("Paste"));
    actionSheetCCP_->setCancelButtonIndex(actionSheetCCP_->addButtonWithTitle(L("Cancel")));
    return actionSheetCCP_;
}

void CameraVC::actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex)
{
    if (&sheet != actionSheetCCP_.get()) return;
    // The choice is made by title. Cancel matches neither action and only clears the Copy
    // selection.
    const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    if (title == L("Copy")) copySelectedPhotos();
    if (title == L("Paste")) pasteFromClipBoard();
    if (toolBar_) toolBar_->setSelected(false, ToolBarBtnTags::Copy);
}

// ---- Mail ----

void CameraVC::sendSelectedImages()
{
    if (!canSendMail()) return;
    auto app = appDelegate_.lock();
    // The HUD is tied to this screen through a weak reference. The completion below hides it
    // through the same screen.
    if (app) app->showProgressHUDWithText(L("Loading"), weak_from_this());
    std::weak_ptr<CameraVC> weak = sharedCameraVC();
    // The assets are taken on the main thread when the button is tapped. Later selection changes
    // don't affect the mail being built.
    globalQueue(QueuePriority::High).async([weak, assets = selectedAssets()] {
        std::vector<std::string> photos;
        for (const auto& asset : assets)
            if (auto data = encodePhoto(*asset)) photos.push_back(std::move(*data));
        mainQueue().async([weak, photos = std::move(photos)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto app = self->appDelegate_.lock();
            if (app) app->hideProgressHUD(self);
            // The composer is presented from the window's root controller. Without an app or a
            // window, nothing is shown after the HUD is hidden.
            auto root = app && app->window() ? app->window()->rootViewController() : nullptr;
            if (!root) return;
            auto composer = MailComposeViewController::create();
            composer->setSubject(L("Send file"));
            for (auto& photo : photos) composer->addAttachmentData(std::move(photo), "image/jpeg", "photo.jpg");
            composer->setMailComposeDelegate(std::static_pointer_cast<MailComposeViewControllerDelegate>(self));
            root->presentViewController(composer, true);
        });
    });
}

void CameraVC::mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, MailComposeResult,
                                                        const std::optional<Error>&)
{
    // Every result, sent or cancelled or failed, is handled the same way: the presenter dismisses
    // the composer and Share is deselected.
    if (auto presenter = controller.presentingViewController()) presenter->dismissViewController(true);
    if (toolBar_) toolBar_->setSelected(false, ToolBarBtnTags::Share);
}

// ---- Source side ----

std::vector<PhotoAssetRef> CameraVC::selectedAssets() const
{
    std::vector<PhotoAssetRef> assets;
    for (const auto& item : selectedItems_)
        if (item->asset()) assets.push_back(item->asset());
    return assets;
}

FileSet CameraVC::selectedFiles() const
{
    // IDs are positions in selectedAssets(). putSelectionOnClipboard fills copiedAssets_ from the
    // same call order, so copiedAsset turns ID "0" back into the first selected asset.
    FileSet files;
    const size_t count = selectedAssets().size();
    for (size_t i = 0; i < count; ++i)
        files.insert(FileObject::fileWithID(std::to_string(i), L("photo") + " " + std::to_string(i + 1) + ".jpg"));
    return files;
}

void CameraVC::putSelectionOnClipboard()
{
    auto& clipboard = ClipboardManager::sharedManager();
    // The assets are saved before the records go out, so the source-side answers use this
    // snapshot. Setting the source delegate routes later paste requests back to this screen.
    copiedAssets_ = selectedAssets();
    clipboard.copyFiles(selectedFiles(), FileSourceKind::PhotoLibrary, nullptr);
    clipboard.setUserInfo(copiedAssets_);
    clipboard.setSourceDelegate(std::static_pointer_cast<ClipboardSourceDelegate>(sharedCameraVC()));
}

void CameraVC::copySelectedPhotos()
{
    putSelectionOnClipboard();
    // The sender is this screen, so copyNotification here ignores its own post.
    NotificationCenter::defaultCenter().post(COPY_NOTIFICATION, this);
}

PhotoAssetRef CameraVC::copiedAsset(const FileObject& file) const
{
    const auto& id = file.ID();
    // The ID must be 1 to 9 decimal digits, so std::stoul can neither throw nor exceed the
    // unsigned long range. For example, "2" with three copied assets gives the third, "7" gives
    // none, and "-1" or "1a" are rejected.
    if (file.isFolder() || !id || id->empty() || id->size() > 9 ||
        !std::all_of(id->begin(), id->end(), [](unsigned char c) { return std::isdigit(c); }))
        return nullptr;
    const size_t index = std::stoul(*id);
    return index < copiedAssets_.size() ? copiedAssets_[index] : nullptr;
}

void CameraVC::needPasteToCacheFile(const std::shared_ptr<FileObject>& file)
{
    // A null file or a bad ID yields no asset. Every path answers the destination through an async
    // main-queue hop, never from inside this call.
    const PhotoAssetRef asset = file ? copiedAsset(*file) : nullptr;
    auto answer = [file](std::optional<std::string> path) {
        if (auto dest = ClipboardManager::sharedManager().destDelegate()) dest->fileDidPasteToCache(file, path);
    };
    // The display name must be a safe path component, so joining it below cannot leave the photo's
    // folder.
    if (!asset || !FileManager::isSafeComponent(file->displayName())) {
        mainQueue().async([answer] { answer(std::nullopt); });
        return;
    }
    // Each photo has a folder of its own in the cache, so two photos of one name never share a copy.
    const std::string folder = Path::stringByAppendingPathComponent(
        Path::stringByAppendingPathComponent(Container::current()->caches(), "photos"),
        URL::percentEscape(asset->identity()));
    const std::string path = Path::stringByAppendingPathComponent(folder, file->displayName());
    // The worker encodes, creates the folder, then writes atomically. The path is reported only
    // when all three succeed, otherwise none.
    globalQueue(QueuePriority::High).async([asset, folder, path, answer] {
        auto data = encodePhoto(*asset);
        const bool written = data && FileManager::createFolder(folder) && FileManager::writeAtomically(path, *data);
        mainQueue().async([answer, path, written] { answer(written ? std::optional(path) : std::nullopt); });
    });
}

void CameraVC::needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                                     bool overWrite)
{
    // With no asset, the answer is false, again posted to the main queue rather than given in this
    // call.
    const PhotoAssetRef asset = file ? copiedAsset(*file) : nullptr;
    auto answer = [](bool ok) {
        if (auto dest = ClipboardManager::sharedManager().destDelegate()) dest->fileDidPasteToFolder(ok);
    };
    if (!asset) {
        mainQueue().async([answer] { answer(false); });
        return;
    }
    globalQueue(QueuePriority::High).async([asset, newPath, overWrite, answer] {
        // Encoded first: a failure leaves whatever is at the path as it was.
        auto data = encodePhoto(*asset);
        bool written = false;
        if (data) {
            // With overWrite, the file is written atomically over the path. Otherwise
            // createNewFile is used. The destination receives only whether the write succeeded.
            written = overWrite ? bool(FileManager::writeAtomically(newPath, *data))
                                : bool(FileManager::createNewFile(newPath, *data));
        }
        mainQueue().async([answer, written] { answer(written); });
    });
}

// ---- Destination side ----

CameraVC::Filtered CameraVC::filterClipBoard()
{
    // Example: 3 records with 2 images give answer 2; 3 of 3 give 1; none, or an empty clipboard,
    // give 0, since the images set is then empty.
    Filtered result{0, {}};
    const FileSet& files = ClipboardManager::sharedManager().files();
    for (const auto& file : files)
        if (AppDelegate::isImage(*file)) result.images.insert(file);
    result.answer = result.images.empty() ? 0 : result.images.size() == files.size() ? 1 : 2;
    return result;
}

void CameraVC::pasteFromClipBoard()
{
    auto& clipboard = ClipboardManager::sharedManager();
    // Records whose source is the photo library are never pasted here.
    if (clipboard.source() == FileSourceKind::PhotoLibrary) return;
    Filtered filtered = filterClipBoard();
    auto app = appDelegate_.lock();
    // The message is shown for answers 0 and 2. Answer 0 then stops, so only the image records are
    // handed to the job.
    if (filtered.answer != 1 && app) app->showQuickMesage(L("Only images will be copied"));
    if (filtered.answer == 0) return;
    std::vector<std::shared_ptr<FileObject>> records(filtered.images.begin(), filtered.images.end());
    auto job =
        PhotoPasteJob::create(std::move(records), clipboard.source(), clipboard.sourceDelegate(), sharedCameraVC());
    // The job owns the HUD's lifetime. pasteJob_ is weak, so this screen does not keep the job
    // alive.
    if (app) app->showProgressHUDWithText(L("Сopying"), job); // the job hides it when it ends
    pasteJob_ = job;
    job->start();
}

void CameraVC::pastedPhotoSaved(const PhotoAssetRef& asset)
{
    // If the grid has not been built, the saved photo gets no tile here.
    if (!scroll_) return;
    addItem(asset);
}

// ---- Notifications from the other pane ----

void CameraVC::dragFilesNotification(const Notification& notification)
{
    // A drag this screen posted itself is ignored. A drop coming from the other pane pastes into
    // the library.
    if (notification.sender != this) pasteFromClipBoard();
}

void CameraVC::copyNotification(const Notification& notification)
{
    // A copy made in the other pane opens this screen's copy menu by acting as a Copy tap, but
    // only while the clipboard holds something.
    if (notification.sender != this && !ClipboardManager::sharedManager().isFree()) clickedBtn(ToolBarBtnTags::Copy);
}

// ---- The iPad drag ----

void CameraVC::handlePanGesture(PanGestureRecognizer& recognizer)
{
    auto app = appDelegate_.lock();
    auto split = app ? app->splitVC() : nullptr;
    // Dragging works only on an iPad with the detail pane shown and the grid built.
    if (!Device::current().isPad() || !split || split->isDetailHidden() || !scroll_) return;
    const Point point = recognizer.locationInView(scroll_.get());
    switch (recognizer.state()) {
    case GestureState::Began: {
        // The drag starts only when the touch lands on a selected tile. Tile frames and point are
        // both in scroll coordinates.
        const bool onSelected = std::any_of(selectedItems_.begin(), selectedItems_.end(),
                                            [&](const auto& item) { return item->frame().contains(point); });
        if (selectedItems_.empty() || !onSelected) return;
        // The ghosts move in the split view's own coordinates, over both panes.
        auto host = split->view();
        // Each selected tile is lifted out of the grid at half opacity. Its center is converted
        // first, so it stays in place on screen inside the split view.
        for (const auto& item : selectedItems_) {
            item->setAlpha(0.5);
            itemsToMove_.push_back(item);
            Point center = scroll_->convertPointToView(item->center(), host.get());
            item->removeFromSuperview();
            item->setCenter(center);
            host->addSubview(item);
        }
        previousMoveLocation_ = point;
        break;
    }
    case GestureState::Changed:
        if (itemsToMove_.empty()) return;
        // Every lifted tile moves by the touch's step since the last event. For example, from
        // (100, 200) to (110, 195) shifts each center by (+10, −5).
        for (const auto& item : itemsToMove_)
            item->setCenter({item->center().x + point.x - previousMoveLocation_.x,
                             item->center().y + point.y - previousMoveLocation_.y});
        previousMoveLocation_ = point;
        break;
    case GestureState::Ended: {
        if (itemsToMove_.empty()) return;
        const Point inView = recognizer.locationInView(view().get());
        // A drop outside this screen's bounds counts as a drag to the other pane: the selection
        // goes onto the clipboard and the notification is posted. In every case the tiles go back
        // to the grid.
        if (!view()->bounds().contains(inView)) {
            putSelectionOnClipboard();
            NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, this);
        }
        putLiftedTilesBack();
        break;
    }
    case GestureState::Cancelled: putLiftedTilesBack(); break;
    default: break;
    }
}

void CameraVC::putLiftedTilesBack()
{
    // Each tile returns to the grid at full opacity. resizeItems lays them out again, since their
    // centers are still in split-view coordinates. Without a grid, the tiles are only removed.
    if (itemsToMove_.empty()) return;
    for (const auto& item : itemsToMove_) {
        item->setAlpha(1.0);
        item->removeFromSuperview();
        if (scroll_) scroll_->addSubview(item);
    }
    itemsToMove_.clear();
    resizeItems();
}

} // namespace morvelt
