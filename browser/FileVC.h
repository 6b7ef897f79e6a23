#pragma once

#include "browser/ArchiveJobQueue.h"
#include "browser/ArchiveTarget.h"
#include "shell/BasicVC.h"
#include "shell/ModalViewDelegate.h"
#include "shell/PopoverContentDelegate.h"

#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileSet.h"
#include "core/FileSourceKind.h"
#include "core/MorveltDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"
#include "platform/services/DesktopEntry.h"
#include "platform/services/DocumentInteractionControllerDelegate.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvelt {

class ActionSheet;
class Bitmap;
class Button;
class Control;
class DocumentInteractionController;
class FileCell;
class FileObject;
class ImageView;
class Label;
class ModalView;
class Morvelt;
class PanGestureRecognizer;
class PopoverContent;
class PopoverController;
class RefreshControl;
class ScrollView;
class TableView;
class TapGestureRecognizer;
class TextField;

// The file browser: lists a folder of any store, walks into folders and back, keeps the selection and
// starts every file operation. It knows nothing of storage: a store subclasses it and answers the hooks
// below (listing, free space, store code, whether archives may be worked on, five storage operations).
//
// The class is split by concern over several files: FileVC.cpp (life cycle, observers, clean-up),
// FileVCListing.cpp (the listing, its views and table, names and sizes), FileVCNavigation.cpp (the row
// button, back, breadcrumbs), FileVCOperations.cpp (clipboard, storage operations, dialogs),
// FileVCSharing.cpp (open in, mail, preview, photos, archives) and FileVCMenus.cpp (tool-bar menus,
// popovers, action sheets, gestures, button states).
//
// Life cycle: make a subclass with std::make_shared, set isMaster and rootFolder, push it. The view's
// loading sets up everything but lists nothing; the subclass starts the first listing. The browser
// observes other screens only while on screen. Main thread only; the hooks are asked on the main thread
// and every report back (reloadFiles, doneAction, finishPaste) must come on the main thread.
class FileVC : public BasicVC,
               public ModalViewDelegate,
               public TableViewDataSource,
               public TableViewDelegate,
               public PopoverContentDelegate,
               public PopoverControllerDelegate,
               public ActionSheetDelegate,
               public MorveltDelegate,
               public ClipboardDestinationDelegate,
               public ClipboardSourceDelegate,
               public ImagePickerControllerDelegate,
               public DocumentInteractionControllerDelegate,
               public MailComposeViewControllerDelegate {
public:
    using FileList = std::vector<std::shared_ptr<FileObject>>;

    // init: the base screen with navigation-bar style 2 and a tool bar.
    FileVC();
    ~FileVC() override;

    // ---- The hook contract: a store's subclass overrides these (the bodies are the base answers). ----

    // The records of currentFolder in the order to show. None while the data must first be fetched: the
    // store then calls reloadFiles again once they are there. A store whose fetch fails hides the
    // progress overlay itself. Base: none.
    virtual std::optional<FileList> filesFromCurrentFolder() { return std::nullopt; }
    // Free bytes of the store; none when the store did not report them (no figure is shown). Base: 0.
    virtual std::optional<int64_t> freeSpace() { return 0; }
    // The store's code. Base: None (-1).
    virtual FileSourceKind fileSource() { return FileSourceKind::None; }
    // YES only where files are local, so the archive engine can read and write them. Base: NO.
    virtual bool canWorkWithArchives() { return false; }
    // Each sends doneAction exactly once (paste: finishPaste) with YES or NO. Base: nothing.
    virtual void remove(const std::shared_ptr<FileObject>& file) { (void)file; }
    virtual void paste(const std::shared_ptr<FileObject>& file, bool overWrite) { (void)file, (void)overWrite; }
    virtual void newFolder(const std::string& name) { (void)name; }
    virtual void newFile(const std::string& name, const std::string& content) { (void)name, (void)content; }
    virtual void rename(const std::shared_ptr<FileObject>& file, const std::string& newName)
    {
        (void)file, (void)newName;
    }
    // Extra data the clipboard keeps for the paste destination. Base: none.
    virtual std::any clipboardUserInfo() { return {}; }

    // Overridable commands on local files; the cloud stores fetch a local copy first and then call these.
    //
    // Offers the file to the desktop's applications: the options menu points at `cellRect` (the row, in
    // the split container's space, the window's on the iPhone); "Could not open file" when no
    // application takes the file or the picked one cannot start.
    virtual void open(const std::shared_ptr<FileObject>& file, const Rect& cellRect);
    // Writes the image into the photo library under "Saving"; imageDidFinishSavingWithError ends it.
    virtual void saveToCameraRoll(const std::shared_ptr<FileObject>& file);
    // Mails the records that are files as attachments (read off the main thread; an unreadable one is
    // left out) in the composer over the window's root; nothing when mail cannot be sent.
    virtual void sendMail(const FileSet& files);
    // Asks the preview pane (or panel) to show the file: PREVIEW_FILE_NOTIFICATION.
    virtual void preview(const std::shared_ptr<FileObject>& file);
    // YES when exactly one record is selected and its name is an image type's.
    bool canSaveToCameraRoll() const;
    // YES when the selection holds a file (not only folders) and mail can be sent.
    virtual bool canSendMail() const;
    // The photo library's completion (main thread): hides the overlay and tells the outcome.
    void imageDidFinishSavingWithError(const std::shared_ptr<const Bitmap>& image, const std::optional<Error>& error);

    // ---- Listing (FileVCListing.cpp) ----

    // Lists the current folder and refreshes every view. A store answering none leaves "Loading" up and
    // the table as it was.
    void reloadFiles();
    // The first free name for `name` in the current listing: with `copy`, "Copy of File <name>" first;
    // then "<stem> <i>.<ext>" for i = 1, 2, ... (never a listed name). Callers that create something
    // still claim the name atomically on disk.
    std::string duplicateName(const std::string& name, bool copy);
    // The same, also passing over `alsoTaken` (the names already given to other records of one paste).
    std::string duplicateName(const std::string& name, bool copy, const std::set<std::string>& alsoTaken);
    // The name a clash of `name` gets when the user does not overwrite, at try `attempt` (1, 2...):
    // "Copy of File <name>", then "Copy of File <stem> 1.<ext>", "Copy of File <stem> 2.<ext>"...
    static std::string copyName(const std::string& name, int attempt);
    // The next name of the numbered rule after `name`, without a listing: "a 3.txt" after "a 2.txt",
    // "a 1.txt" after "a.txt". For stores that find a name taken on disk when they claim it.
    static std::string nextNumberedName(const std::string& name);
    // YES when a record of the current listing has exactly this displayName (case-sensitive). A store
    // whose service compares names without case answers for that.
    virtual bool isFileNameInCurrentFolder(const std::string& name) const;
    static std::string stringFromFileSize(int64_t size);
    void updateNavBar();
    // The image "<ext>Icon" for the lower-cased extension of the record's displayName when that is a file
    // type with an icon of its own, else "defaultIcon".
    static ImageRef iconForFile(const FileObject& file);
    // The extension of the record's displayName in lower case ("" without one).
    static std::string lowercasedExtension(const FileObject& file);
    // The extensions with a file-type icon of their own.
    static const std::vector<std::string>& fileTypeIconExtensions();
    void deselectAllRows();

    // ---- Navigation (FileVCNavigation.cpp) ----

    // The row button: enters a folder, extracts an archive where archives are allowed, else opens.
    void accessoryBtnClicked(Button& button);
    void showBreadcrumbsOnPhone();
    void hideBreadcrumbsOnPhone();
    void breadcrumbsDidHide();
    // Keeps breadcrumbs 0 to `index` and shows the last kept one; an index out of range does nothing.
    void didSelectBreadcrumbsWithIndex(int index);
    // Builds the breadcrumbs menu once; sets its count, rebuilds it and disables its last button.
    void setupPopoverContentBreadcrumbs();
    std::shared_ptr<PopoverController> popoverControllerBreadcrumbs();

    // ---- Sharing and archives (FileVCSharing.cpp) ----

    // The archive jobs: each counts as one operation of the batch (doneAction at its end), shows its
    // progress text and ends with a quick message. A browser's jobs run one at a time on its engine, in
    // the order asked. The target name is chosen from the listing on the main thread and claimed on
    // disk by the job (the next numbered name when it was taken meanwhile), so nothing is replaced or
    // merged into, and a failed job leaves nothing behind. Virtual so that a screen's tests can see
    // which command a row button chose.
    //
    // Packs `files` into a new zip archive in the current folder, with `password` when given.
    virtual void zip(const FileSet& files, const std::optional<std::string>& password);
    // Extracts into a new folder of the current folder named after the archive.
    virtual void unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& password);
    virtual void unRar(const std::shared_ptr<FileObject>& file);
    // The password prompt whose OK packs `files` with the typed password ("With Password").
    void showPasswordModalViewToZip(const FileSet& files);

    // What the password dialog's OK does, under PasswordMissionKey in its userInfo.
    enum class PasswordMission : int64_t { Zip = 0, UnZip = 1 };
    static constexpr const char* PasswordMissionKey = "passwordMission";

    // ---- Storage operations (FileVCOperations.cpp) ----
    //
    // Each operation shows the progress overlay, adds what it starts to progressActionCounter and asks
    // the store's hook once per item; the store answers each item through doneAction (remove, rename,
    // new folder, new file, the archive commands) or finishPaste (paste), on the main thread. When the
    // counter is back at 0 the batch ends: the overlay hides, or the listing reloads and the other pane
    // is told. The flags that decide how a batch ends exist once per process (one batch runs at a time,
    // the overlay covering the window).

    // The selection into the clipboard with this store's code and folder, then COPY_NOTIFICATION.
    void copySelectedFilesToClipboard();
    void cutSelectedFilesToClipboard();
    // Gives every clipboard record its pasteName: into the folder it came from (same store and folder)
    // a copy gets a "Copy of File" name and a cut does nothing; elsewhere listed names go to the
    // overwrite question, and without clashes the paste starts at once.
    void prepareToPasteFromClipBoard();
    // A paste from another store is always a copy: the clipboard's mode is set to copy first.
    void pasteFromClipBoardWithProgress(bool overWrite);
    void deleteSelectedFilesWithProgress();
    // Shows the rename dialog for the one selected record.
    void prepareToRename();
    void renameFileWithProgress(const std::shared_ptr<FileObject>& file, const std::string& newName);
    void newFolderWithProgress(const std::string& name);
    void newFileWithProgress(const std::string& name, const std::string& content);
    void doneAction(bool ok);
    void finishPaste(bool ok);
    // A move that is complete at its destination but left part of its source (which could not be
    // removed): counts as done, and the end of the batch says so.
    void finishPasteLeavingSource();
    // Enables the OK button of the rename and password dialogs from what is typed.
    void textFieldDidChange(TextField& textField);

    // The dialogs, each built on first use and then kept.
    std::shared_ptr<ModalView> renameModalView();
    std::shared_ptr<ModalView> passwordModalView();
    // Also moves the add buttons into the dialog's box (out of the empty-folder view).
    std::shared_ptr<ModalView> addFileModalView();
    std::shared_ptr<ModalView> pasteQuestionModalView();

    // The batch flags shared by every browser of the process.
    struct BatchFlags {
        bool doneSuccess = false;
        bool pasteSuccess = false;
        bool pasteFailure = false;
        bool pasteLeftSource = false;
    };
    static BatchFlags& batchFlags();

    // ---- Menus and gestures (FileVCMenus.cpp, FileVCGestures.cpp) ----
    //
    // Each tool-bar menu is a popover on the iPad and an action sheet on the iPhone; its tool-bar button
    // stays highlighted while it is open. A menu entry runs the command of the title its button shows.

    // Tool-bar button states after a change of the selection or the listing.
    void selectedFilesDidModify();
    // The popovers, made on first use; Add, Copy, Share are counted again at every call.
    std::shared_ptr<PopoverController> popoverControllerAdd();
    std::shared_ptr<PopoverController> popoverControllerCCP();
    std::shared_ptr<PopoverController> popoverControllerDelete();
    std::shared_ptr<PopoverController> popoverControllerShare();
    std::shared_ptr<PopoverController> popoverControllerArchive();
    // The iPhone sheets: Delete and Archive made once, Add, Copy and Share made anew at every call.
    std::shared_ptr<ActionSheet> actionSheetDelete();
    std::shared_ptr<ActionSheet> actionSheetAdd();
    std::shared_ptr<ActionSheet> actionSheetCCP();
    std::shared_ptr<ActionSheet> actionSheetShare();
    std::shared_ptr<ActionSheet> actionSheetArchive();
    // The ghost rows of a drag in progress (none while no drag runs).
    const std::vector<std::shared_ptr<FileCell>>& cellsToMove() const { return cellsToMove_; }

    // ---- Accessors ----

    const std::shared_ptr<FileObject>& currentFolder() const { return currentFolder_; }
    // A record equal to the current one changes nothing; otherwise it becomes current and, unless it is
    // none, is listed.
    void setCurrentFolder(std::shared_ptr<FileObject> folder);
    const std::shared_ptr<FileObject>& rootFolder() const { return rootFolder_; }
    void setRootFolder(std::shared_ptr<FileObject> folder) { rootFolder_ = std::move(folder); }
    // None until a listing arrived (or while a store is still loading).
    const std::optional<FileList>& currentFileList() const { return currentFileList_; }
    const FileList& breadcrumbs() const { return breadcrumbs_; }
    const FileSet& selectedFiles() const { return selectedFiles_; }
    int32_t progressActionCounter() const { return progressActionCounter_; }
    void setProgressActionCounter(int32_t counter);

    // The views, for the other concerns and for tests.
    std::shared_ptr<TableView> tableView() const { return tableView_; }
    std::shared_ptr<View> emptyFolderView() const { return emptyFolderView_; }
    std::shared_ptr<View> addFilesBtnsView() const { return addFilesBtnsView_; }
    std::shared_ptr<Label> freeSpaceLabel() const { return freeSpaceLabel_; }
    std::shared_ptr<Label> emptyFolderLabel() const { return emptyFolderLabel_; }
    std::shared_ptr<ScrollView> breadcrumbsScroll() const { return breadcrumbsScroll_; }
    std::shared_ptr<Control> hideBreadcrumbsCtrl() const { return hideBreadcrumbsCtrl_; }
    std::shared_ptr<PopoverContent> popoverContentBreadcrumbs() const { return popoverContentBreadcrumbs_; }
    std::shared_ptr<Morvelt> morvelt() const { return morvelt_; }

    // ---- Handlers ----

    void folderChangeNotification(const Notification& notification);
    void handleRefresh(RefreshControl& control);
    void handleTapGesture(TapGestureRecognizer& recognizer);
    void handlePanGesture(PanGestureRecognizer& recognizer);
    void clipBoardChangeNotification(const Notification& notification);
    void enterForeground();
    void dragFilesNotification(const Notification& notification);
    void copyNotification(const Notification& notification);
    void zipNotification(const Notification& notification);
    void unZipNotification(const Notification& notification);
    void unRarNotification(const Notification& notification);
    void newDocBtnClick(Button& button);
    void newImgBtnClick(Button& button);
    void newPhotoBtnClick(Button& button);

    // Removes every registration of the browser.
    void removeObserversInFileVC();
    // Hides the browser's dialogs, popovers and sheets and releases what it owns; safe to run twice.
    void cleanFileVC();

    // ViewController
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

    // NavBarDelegate
    void backButtonClick() override;
    void clickedNavBarIcon(const Rect& iconFrame) override;

    // TableViewDataSource
    int tableViewNumberOfRowsInSection(TableView& table, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& indexPath) override;

    // TableViewDelegate
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return 44.0; }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override;

    // PopoverContentDelegate
    std::optional<std::string> textForBtnAtIndex(int index, PopoverContent& content) override;
    ImageRef imageForBtnAtIndex(int index, PopoverContent& content) override;
    bool implementsClickedBtnAtIndex() const override { return true; }
    void clickedBtnAtIndex(int index, PopoverContent& content) override;

    // PopoverControllerDelegate
    bool popoverControllerShouldDismissPopover(PopoverController& controller) override;

    // ToolBarBtnDelegate
    void clickedBtn(int tag) override;

    // ActionSheetDelegate
    void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) override;

    // ViewController: on the iPad a turn closes an open Delete, Add or Copy menu, else the view-mode menu.
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;

    // ModalViewDelegate
    void modalViewClickedBtnAtIndex(ModalView& modalView, int index) override;
    void didCancelModalView(ModalView& modalView) override;

    // DocumentInteractionControllerDelegate: the preview of "open in" comes from the split container on
    // the iPad, from the browser on the iPhone.
    std::shared_ptr<ViewController>
    documentInteractionControllerViewControllerForPreview(DocumentInteractionController& controller) override;
    std::shared_ptr<View>
    documentInteractionControllerViewForPreview(DocumentInteractionController& controller) override;
    std::optional<Rect> documentInteractionControllerRectForPreview(DocumentInteractionController& controller) override;
    void documentInteractionControllerDidDismissOptionsMenu(DocumentInteractionController& controller) override;
    void documentInteractionControllerDidFailToOpen(DocumentInteractionController& controller,
                                                    const DesktopEntry& application) override;
    std::shared_ptr<DocumentInteractionController> documentInteractionController() const
    {
        return documentInteractionController_;
    }

    // MailComposeViewControllerDelegate: whatever the result, the window's root dismisses the composer.
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, MailComposeResult result,
                                                  const std::optional<Error>& error) override;

    // MorveltDelegate: on the engine's thread; shows the password prompt for the archive on the main queue.
    void unZipError(const std::shared_ptr<FileObject>& file) override;

    // ImagePickerControllerDelegate: the picture as a JPEG (quality 0.9, upright) named "photo.jpg" from
    // the camera or the album, "image.jpg" from the library, numbered when taken.
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                            const UserInfo& info) override;
    std::shared_ptr<PopoverController> popoverControllerImagePicker() const { return popoverControllerImagePicker_; }

protected:
    // The images a store dresses its browser in: the border, the bar's icon and buttons, and the six
    // tool-bar buttons in tag order. The bar's text takes `labelColor`, else the border's pattern.
    struct StoreLook {
        const char* border;
        const char* navBarIcon;
        const char* backButton;
        const char* viewModeButton;
        const char* settingsButton;
        const char* previewButton;
        const char* tools[6];
        std::optional<Color> labelColor = std::nullopt;
    };
    void applyStoreLook(const StoreLook& look);

    void initTable();
    void initAddFilesBtnsView();
    void initEmptyFolderView();
    // Shows "Loading" on the progress overlay, then asks the hook.
    std::optional<FileList> filesFromCurrentFolderWithProgress();
    // The sender identity of this browser's posts.
    const void* notificationSender() const { return static_cast<const FileVC*>(this); }

    std::shared_ptr<Morvelt> morvelt_;
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<View> emptyFolderView_;
    std::shared_ptr<View> addFilesBtnsView_;
    std::shared_ptr<Label> freeSpaceLabel_;
    std::shared_ptr<Label> emptyFolderLabel_;
    FileSet selectedFiles_;
    std::shared_ptr<PopoverContent> popoverContentDelete_, popoverContentAdd_, popoverContentCCP_,
        popoverContentBreadcrumbs_, popoverContentShare_, popoverContentArchive_;
    std::vector<std::shared_ptr<FileCell>> cellsToMove_;
    Point previousMoveLocation_;
    FileList breadcrumbs_;
    std::shared_ptr<ScrollView> breadcrumbsScroll_;
    std::shared_ptr<Control> hideBreadcrumbsCtrl_;
    std::shared_ptr<ActionSheet> actionSheetCCP_;
    std::shared_ptr<FileObject> currentFolder_;
    std::shared_ptr<ActionSheet> actionSheetShare_;
    std::shared_ptr<FileObject> rootFolder_;
    std::shared_ptr<PopoverController> popoverControllerAdd_;
    std::shared_ptr<ActionSheet> actionSheetArchive_;
    std::shared_ptr<PopoverController> popoverControllerDelete_;
    std::shared_ptr<ModalView> renameModalView_;
    std::shared_ptr<PopoverController> popoverControllerArchive_;
    std::shared_ptr<PopoverController> popoverControllerBreadcrumbs_;
    std::shared_ptr<ModalView> passwordModalView_;
    std::shared_ptr<PopoverController> popoverControllerCCP_;
    // Set while the Copy menu opens because the other pane copied (the user did not ask for it here).
    bool offeringPaste_ = false;
    std::shared_ptr<PopoverController> popoverControllerImagePicker_;
    std::shared_ptr<ModalView> addFileModalView_;
    std::optional<FileList> currentFileList_;
    std::shared_ptr<ModalView> pasteQuestionModalView_;
    std::shared_ptr<ActionSheet> actionSheetDelete_;
    std::shared_ptr<PopoverController> popoverControllerShare_;
    int32_t progressActionCounter_ = 0;
    std::shared_ptr<FileVC> batchKeepAlive_; // itself, during a batch that started off screen
    std::shared_ptr<ActionSheet> actionSheetAdd_;

private:
    std::shared_ptr<FileVC> sharedFileVC() { return std::static_pointer_cast<FileVC>(sharedController()); }
    // The record shown in a row, or none.
    std::shared_ptr<FileObject> fileAtRow(int row) const;
    std::vector<std::shared_ptr<View>> viewsMovedByBreadcrumbs() const;
    // What a rename to `typed` would name the record: a file keeps its extension.
    static std::string renameCandidate(const FileObject& file, const std::string& typed);
    // The one selected record, or none.
    std::shared_ptr<FileObject> singleSelectedFile() const;
    void answerPasteQuestion(ModalView& question, int index);
    void answerPasswordDialog(ModalView& dialog);
    // Archives (FileVCSharing.cpp).
    std::shared_ptr<ArchiveJobQueue> archiveJobs();
    // Counts the job, shows `progressText` and queues `work`; its answer shows one of the two texts and
    // ends in doneAction (or only hides the overlay when the browser is gone by then).
    void runArchiveJob(const std::string& progressText, ArchiveJobQueue::Work work, const char* successText,
                       const char* failureText);
    std::optional<std::string> currentFolderPath() const;
    // The first candidate for the folder extracting `archive` makes, chosen from the listing.
    std::optional<std::string> extractionFolderName(const std::shared_ptr<FileObject>& archive);
    // Any thread: extracts with `extract` into a new folder named `name` (or the next free numbered
    // name) in `folder`; whether that succeeded (a failure is logged).
    static bool extractIntoNewFolder(
        const std::optional<std::string>& folder, const std::optional<std::string>& name,
        const std::function<bool(const std::string& target, TargetFolder kind, ArchiveTarget::Stop stop)>& extract);
    // Replaces the password dialog's userInfo and shows it.
    void showPasswordModalView(UserInfo info);
    void presentOptionsMenu(const std::string& path, const Rect& cellRect, std::vector<DesktopEntry> handlers);
    void presentMailComposer(std::vector<MailAttachment> attachments);
    // Ends a batch that succeeded: lists again, or only hides the overlay once the views are gone.
    void reloadAfterBatch();
    // iPad: in a popover pointing at the tapped add button; iPhone: modally over the window's root.
    void presentImagePicker(ImagePickerSourceType source, Button& button);
    // The breadcrumbs menu's part of the panel callbacks: "Home", then the breadcrumbs from the root.
    std::optional<std::string> breadcrumbsTextForBtnAtIndex(int index) const;
    ImageRef breadcrumbsImageForBtnAtIndex(int index) const;
    void breadcrumbsClickedBtnAtIndex(int index);
    // The menus: which one a panel or a sheet is, its titles now, and its commands.
    enum class Menu { Add, Copy, Delete, Share, Archive, Breadcrumbs };
    std::optional<Menu> menuOfContent(const ViewController* content) const;
    std::optional<Menu> menuOfSheet(const ActionSheet& sheet) const;
    std::vector<std::string> menuTitles(Menu menu);
    std::shared_ptr<PopoverContent> makeToolBarPanel(bool red, Size buttonSize, bool divider);
    std::shared_ptr<PopoverController> makeToolBarPopover(const std::shared_ptr<PopoverContent>& content, bool red);
    void recount(PopoverContent& content, PopoverController& popover, int count);
    std::shared_ptr<ActionSheet> makeSheet(const std::vector<std::string>& titles);
    std::shared_ptr<PopoverController> popoverOfMenu(Menu menu);
    static std::optional<int> buttonOfMenu(Menu menu);
    void clearHighlight(Menu menu);
    // A "Save" needs exactly one selected record; otherwise it is logged and the menu stays as it is.
    bool saveGuardStops(Menu menu, const std::string& title) const;
    // Runs the entry of `title` (Delete: any; Archive: by `index`).
    void runMenuEntry(Menu menu, int index, const std::string& title);
    void closePopover(PopoverController& popover);
    void showHelp();
    // The row shown under a point in the list's coordinates, or none above the first or below the last.
    std::optional<int> rowAtListPoint(Point point) const;
    void removeGhosts();

    std::vector<NotificationToken> observers_;
    std::shared_ptr<ArchiveJobQueue> archiveJobs_;
    // Held while its options menu is in use (the platform does not hold it).
    std::shared_ptr<DocumentInteractionController> documentInteractionController_;
};

} // namespace morvelt
