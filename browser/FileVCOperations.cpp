// The storage operations: clipboard, paste, delete, rename, new folder and files, the dialogs and the
// completion of a batch.
#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/ModalView.h"
#include "shell/Notifications.h"
#include "shell/TextFieldCatagory.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Window.h"
#include "platform/ui/TextView.h"

namespace morvelt {

// A function-local static, so every FileVC shares one set of batch flags. They are created on
// first use and reset by whichever browser ends a batch.
FileVC::BatchFlags& FileVC::batchFlags()
{
    static BatchFlags flags;
    return flags;
}

// ---- Clipboard ----

void FileVC::copySelectedFilesToClipboard()
{
    auto& clipboard = ClipboardManager::sharedManager();
    // Records the selection together with its store and folder; prepareToPasteFromClipBoard
    // compares these to decide whether the paste lands in the same folder.
    clipboard.copyFiles(selectedFiles_, fileSource(), currentFolder_);
    clipboard.setUserInfo(clipboardUserInfo());
    clipboard.setSourceDelegate(std::static_pointer_cast<ClipboardSourceDelegate>(sharedFileVC()));
    NotificationCenter::defaultCenter().post(COPY_NOTIFICATION, notificationSender());
}

void FileVC::cutSelectedFilesToClipboard()
{
    auto& clipboard = ClipboardManager::sharedManager();
    // Identical to copy apart from cutFiles; finishPaste later reads the clipboard's mode to
    // announce the source folder and clear the clipboard.
    clipboard.cutFiles(selectedFiles_, fileSource(), currentFolder_);
    clipboard.setUserInfo(clipboardUserInfo());
    clipboard.setSourceDelegate(std::static_pointer_cast<ClipboardSourceDelegate>(sharedFileVC()));
    NotificationCenter::defaultCenter().post(COPY_NOTIFICATION, notificationSender());
}

void FileVC::prepareToPasteFromClipBoard()
{
    auto& clipboard = ClipboardManager::sharedManager();
    // One folder only when the store matches too: a Dropbox "/" is not a Yandex Disk "/".
    const auto& sourceFolder = clipboard.sourceFolder();
    const bool same =
        clipboard.source() == fileSource() && sourceFolder && currentFolder_ && *sourceFolder == *currentFolder_;
    // The loop gives every record a paste name. In the same folder, a clashing name is replaced at
    // once by a duplicate name. From elsewhere, the clash keeps its name and the user is asked.
    // Copying "a.txt" into its own folder therefore never asks.
    if (same && clipboard.mode() == ClipboardMode::Cut) return; // already here

    FileSet clashes;
    std::set<std::string> given; // two records never get one name
    for (const auto& record : clipboard.files()) {
        std::string name = record->displayName();
        if (isFileNameInCurrentFolder(name)) {
            // Passing the names already handed out keeps two copies from one record set off the
            // same new name.
            if (same) name = duplicateName(name, true, given);
            else clashes.insert(record);
        }
        given.insert(name);
        record->setPasteName(name);
    }
    if (clashes.empty()) {
        pasteFromClipBoardWithProgress(false);
        return;
    }
    // The dialog lists one clashing name per line and keeps the set under FILE_KEY for the Copy of
    // File answer.
    auto question = pasteQuestionModalView();
    std::string lines;
    for (const auto& record : clashes) lines += record->displayName() + "\n";
    question->textView()->setText(lines);
    question->userInfo().set(FILE_KEY, clashes);
    question->show();
}

void FileVC::pasteFromClipBoardWithProgress(bool overWrite)
{
    auto& clipboard = ClipboardManager::sharedManager();
    if (clipboard.files().empty()) {
        Log::line("FileVC", "No files to paste");
        return;
    }
    // A cut between two stores is downgraded to a copy, so the source files are kept.
    if (clipboard.source() != fileSource()) clipboard.setMode(ClipboardMode::Copy);
    if (auto app = appDelegate_.lock())
        app->showProgressHUDWithText(clipboard.mode() == ClipboardMode::Copy ? L("Сopying") : L("Moving"),
                                     weak_from_this());
    // The records of this paste: a report that ends the batch may clear the clipboard meanwhile.
    const FileSet records = clipboard.files();
    // The counter is raised by the whole count before any paste starts. With 3 records it goes
    // from 0 to 3, and finishPaste ends the batch only after the third report, even if a report
    // arrives during the loop.
    setProgressActionCounter(progressActionCounter_ + int32_t(records.size()));
    auto self = sharedFileVC(); // a store's report must not end the browser inside the loop
    for (const auto& record : records) paste(record, overWrite);
}

// ---- Delete, rename, create ----

void FileVC::deleteSelectedFilesWithProgress()
{
    if (selectedFiles_.empty()) return; // nothing to do: no overlay that nothing would take down
    // The loop walks a copy, so changes to selectedFiles_ while removing cannot disturb it.
    // doneAction ends the batch when the counter falls back to zero.
    const FileSet records = selectedFiles_;
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Removing"), weak_from_this());
    setProgressActionCounter(progressActionCounter_ + int32_t(records.size()));
    auto self = sharedFileVC();
    for (const auto& record : records) remove(record);
}

std::shared_ptr<FileObject> FileVC::singleSelectedFile() const
{
    // Zero or several selected files both give null.
    return selectedFiles_.size() == 1 ? *selectedFiles_.begin() : nullptr;
}

// Folders and files without an extension take the typed text as is. Otherwise the old extension is
// appended: for "notes.txt", typing "draft" gives "draft.txt" and typing "draft.md" gives
// "draft.md.txt".
std::string FileVC::renameCandidate(const FileObject& file, const std::string& typed)
{
    const std::string extension = Path::pathExtension(file.displayName());
    if (file.isFolder() || extension.empty()) return typed;
    return typed + "." + extension;
}

void FileVC::prepareToRename()
{
    auto file = singleSelectedFile();
    if (!file) {
        Log::line("FileVC", "Couldn't rename: selected files count != 1");
        return;
    }
    auto dialog = renameModalView();
    // The field shows the name without its extension, which renameCandidate adds back.
    dialog->setTextFieldDefaultValue(Path::stringByDeletingPathExtension(file->displayName()));
    dialog->show();
}

void FileVC::renameFileWithProgress(const std::shared_ptr<FileObject>& file, const std::string& newName)
{
    // A single operation is a batch of one: the counter is raised before the work starts, and the
    // doneAction reports bring it back down.
    setProgressActionCounter(progressActionCounter_ + 1);
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Renaming"), weak_from_this());
    rename(file, newName);
}

void FileVC::newFolderWithProgress(const std::string& name)
{
    setProgressActionCounter(progressActionCounter_ + 1);
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Creating"), weak_from_this());
    newFolder(name);
}

void FileVC::newFileWithProgress(const std::string& name, const std::string& content)
{
    setProgressActionCounter(progressActionCounter_ + 1);
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Creating"), weak_from_this());
    newFile(name, content);
}

void FileVC::newDocBtnClick(Button&)
{
    if (addFileModalView_ && addFileModalView_->isShow()) addFileModalView_->hide();
    // The localized "text" name gets a duplicate name when it is taken; the new file's content is
    // a single space.
    std::string name = L("text") + ".txt";
    if (isFileNameInCurrentFolder(name)) name = duplicateName(name, false);
    newFileWithProgress(name, " ");
}

void FileVC::newImgBtnClick(Button& button)
{
    presentImagePicker(ImagePickerSourceType::PhotoLibrary, button);
}

void FileVC::newPhotoBtnClick(Button& button)
{
    // When there is no camera, the saved photos album is used.
    presentImagePicker(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)
                           ? ImagePickerSourceType::Camera
                           : ImagePickerSourceType::SavedPhotosAlbum,
                       button);
}

void FileVC::presentImagePicker(ImagePickerSourceType source, Button& button)
{
    auto picker = ImagePickerController::create();
    picker->setSourceType(source);
    picker->setDelegate(std::static_pointer_cast<ImagePickerControllerDelegate>(sharedFileVC()));
    // On iPad the picker is a popover anchored at the tapped button. On a phone it is presented
    // from the window's root controller, and nothing is shown when there is no app, window or root
    // controller.
    if (Device::current().isPad()) {
        popoverControllerImagePicker_ = PopoverController::create(picker);
        // The button's frame is in the add-buttons view, wherever that view is at the moment.
        auto buttons = button.superview();
        const Rect from = buttons ? buttons->convertRectToView(button.frame(), view().get()) : button.frame();
        popoverControllerImagePicker_->presentPopoverFromRect(from, *view(), PopoverArrowDirection::Any, true);
    } else if (auto app = appDelegate_.lock(); app && app->window() && app->window()->rootViewController()) {
        app->window()->rootViewController()->presentViewController(picker, true);
    }
}

void FileVC::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker, const UserInfo& info)
{
    const auto* picture = info.get<std::shared_ptr<const Bitmap>>(ImagePickerController::OriginalImageKey);
    // A missing key and a null bitmap both become an error, which is logged; otherwise the picture
    // is encoded as JPEG at quality 0.9.
    auto data = picture && *picture ? (*picture)->jpegData(0.9) : Result<std::string>(Error{"No picture", 0});
    if (data) {
        // Pictures from the library are named "image"; any other source, including the saved album
        // fallback, gives "photo".
        std::string name = L(picker.sourceType() == ImagePickerSourceType::PhotoLibrary ? "image" : "photo") + ".jpg";
        if (isFileNameInCurrentFolder(name)) name = duplicateName(name, false);
        newFileWithProgress(name, *data);
    } else {
        Log::line("FileVC", data.error().message);
    }
    // The dialog and the picker close whether or not the picture was saved.
    if (addFileModalView_ && addFileModalView_->isShow()) addFileModalView_->hide();
    if (Device::current().isPad()) {
        if (popoverControllerImagePicker_) popoverControllerImagePicker_->dismissPopoverAnimated(true);
    } else {
        picker.dismissViewController(true);
    }
}

// ---- The end of a batch ----

void FileVC::reloadAfterBatch()
{
    // The listing is reloaded only while the table exists and the view is in a window.
    if (tableView_ && view()->window()) {
        reloadFiles(); // hides the overlay once the listing is there
    } else if (auto app = appDelegate_.lock()) {
        app->hideProgressHUD(weak_from_this()); // off screen (the user left): nothing to list into
    }
}

// Any success in the batch marks it successful. Each call lowers the counter and returns while
// reports are still pending. If every report failed, the overlay is taken down without a reload.
// Three deletes of which one succeeds still reload and post the folder change once the third
// report arrives.
void FileVC::doneAction(bool ok)
{
    auto& flags = batchFlags();
    if (ok) flags.doneSuccess = true;
    setProgressActionCounter(progressActionCounter_ - 1);
    if (progressActionCounter_ > 0) return;
    if (!flags.doneSuccess) {
        if (auto app = appDelegate_.lock()) app->hideProgressHUD(weak_from_this());
        return;
    }
    // Keeps the browser alive while the reload and the notification observers run.
    auto self = sharedFileVC();
    reloadAfterBatch();
    if (currentFolder_) {
        UserInfo info;
        info.set(FOLDER_KEY, currentFolder_);
        NotificationCenter::defaultCenter().post(FOLDER_DID_CHANGE_NOTIFICATION, notificationSender(), std::move(info));
    }
    // The flag is reset so that the next batch starts clean.
    flags.doneSuccess = false;
}

// Collects success and failure across the batch until the counter reaches zero. The failure
// message takes precedence over the left-in-source message, and both flags are reset. With no
// success at all, only the overlay is hidden.
void FileVC::finishPaste(bool ok)
{
    auto& flags = batchFlags();
    if (ok) flags.pasteSuccess = true;
    else flags.pasteFailure = true;
    setProgressActionCounter(progressActionCounter_ - 1);
    if (progressActionCounter_ > 0) return;

    auto app = appDelegate_.lock();
    if (flags.pasteFailure) {
        if (app) app->showQuickMesage(L("Failed to copy some files"));
        flags.pasteFailure = false;
    } else if (flags.pasteLeftSource) {
        if (app) app->showQuickMesage(L("Moved, but some files could not be removed from where they were"));
    }
    flags.pasteLeftSource = false;
    if (!flags.pasteSuccess) {
        if (app) app->hideProgressHUD(weak_from_this());
        return;
    }
    auto self = sharedFileVC();
    reloadAfterBatch();
    auto& clipboard = ClipboardManager::sharedManager();
    // The mode is read before clear at the end of this method.
    const bool moved = clipboard.mode() == ClipboardMode::Cut;
    // On iPad, the target folder is announced, and the source folder too when files were moved.
    if (Device::current().isPad()) {
        auto announce = [this](const std::shared_ptr<FileObject>& folder) {
            if (!folder) return;
            UserInfo info;
            info.set(FOLDER_KEY, folder);
            NotificationCenter::defaultCenter().post(FOLDER_DID_CHANGE_NOTIFICATION, notificationSender(),
                                                     std::move(info));
        };
        announce(currentFolder_);
        if (moved) announce(clipboard.sourceFolder());
    }
    // After a move the clipboard is emptied, so the moved records cannot be pasted a second time.
    if (moved) clipboard.clear();
    flags.pasteSuccess = false;
}

void FileVC::finishPasteLeavingSource()
{
    // A move whose copy landed but whose source could not be removed counts as a success that
    // carries a warning.
    batchFlags().pasteLeftSource = true;
    finishPaste(true);
}

// ---- Dialogs ----

std::shared_ptr<ModalView> FileVC::renameModalView()
{
    // Each dialog is built once and reused. Edits in its field go to textFieldDidChange, which
    // enables or disables OK.
    if (!renameModalView_) {
        renameModalView_ = ModalView::create(ModalViewStyles::TextField, {L("OK")});
        renameModalView_->setDelegate(std::static_pointer_cast<ModalViewDelegate>(sharedFileVC()));
        renameModalView_->titleLabel()->setText(L("New Name"));
        renameModalView_->textField()->addTarget(sharedFileVC(), &FileVC::textFieldDidChange,
                                                 ControlEvent::EditingChanged);
    }
    return renameModalView_;
}

std::shared_ptr<ModalView> FileVC::passwordModalView()
{
    if (!passwordModalView_) {
        passwordModalView_ = ModalView::create(ModalViewStyles::TextField, {L("OK")});
        passwordModalView_->setDelegate(std::static_pointer_cast<ModalViewDelegate>(sharedFileVC()));
        passwordModalView_->titleLabel()->setText(L("Enter Password"));
        passwordModalView_->setTextFieldDefaultValue("");
        passwordModalView_->textField()->setSecureTextEntry(true);
        passwordModalView_->textField()->addTarget(sharedFileVC(), &FileVC::textFieldDidChange,
                                                   ControlEvent::EditingChanged);
    }
    return passwordModalView_;
}

std::shared_ptr<ModalView> FileVC::addFileModalView()
{
    if (!addFileModalView_) {
        addFileModalView_ = ModalView::create(ModalViewStyles::Plain, {});
        addFileModalView_->setDelegate(std::static_pointer_cast<ModalViewDelegate>(sharedFileVC()));
        addFileModalView_->titleLabel()->setText(L("New File"));
    }
    // The add buttons leave the empty-folder view for the dialog's box; the next empty listing takes
    // them back.
    if (!addFilesBtnsView_) initAddFilesBtnsView();
    auto box = addFileModalView_->contentView();
    const Size content = box->frame().size;
    const Size buttons = addFilesBtnsView_->frame().size;
    // The buttons are centered horizontally with their top at 40% of the box height. In a 300 by
    // 250 box, buttons 200 by 60 land at x = 50, y = 100.
    addFilesBtnsView_->setFrame(
        {content.width / 2 - buttons.width / 2, content.height / 2.5, buttons.width, buttons.height});
    box->addSubview(addFilesBtnsView_);
    return addFileModalView_;
}

std::shared_ptr<ModalView> FileVC::pasteQuestionModalView()
{
    if (!pasteQuestionModalView_) {
        // The button order gives answerPasteQuestion its indices: 0 Overwrite, 1 Copy of File, 2
        // Skip.
        pasteQuestionModalView_ =
            ModalView::create(ModalViewStyles::TextView, {L("Overwrite"), L("Copy of File"), L("Skip")});
        pasteQuestionModalView_->setDelegate(std::static_pointer_cast<ModalViewDelegate>(sharedFileVC()));
        pasteQuestionModalView_->titleLabel()->setText(L("Some files are already exist!"));
    }
    return pasteQuestionModalView_;
}

void FileVC::textFieldDidChange(TextField& textField)
{
    const std::string& typed = textField.text();
    // Dialogs are told apart by comparing field pointers.
    if (renameModalView_ && &textField == renameModalView_->textField().get()) {
        auto file = singleSelectedFile();
        // With no single selection the candidate stays empty and OK stays disabled.
        const std::string candidate = file ? renameCandidate(*file, typed) : std::string();
        // Only one safe name that the listing does not hold may become the new name.
        const bool free = file && AppDelegate::stringIsOK(typed) && FileManager::isSafeComponent(candidate) &&
            !isFileNameInCurrentFolder(candidate);
        renameModalView_->setEnabled(free, 0);
    } else if (passwordModalView_ && &textField == passwordModalView_->textField().get()) {
        // The password dialog enables OK only for strings that pass stringIsOK.
        passwordModalView_->setEnabled(AppDelegate::stringIsOK(typed), 0);
    }
}

void FileVC::modalViewClickedBtnAtIndex(ModalView& modalView, int index)
{
    // The dialog is hidden first and then identified by address. The rename and password dialogs
    // have only OK, so their index is not read.
    modalView.hide();
    if (&modalView == renameModalView_.get()) {
        // The selection is read again at click time, not kept from prepareToRename.
        auto file = singleSelectedFile();
        if (!file) {
            Log::line("FileVC", "Couldn't rename: selected files count != 1");
            return;
        }
        renameFileWithProgress(file, renameCandidate(*file, modalView.textField()->text()));
    } else if (&modalView == pasteQuestionModalView_.get()) {
        answerPasteQuestion(modalView, index);
    } else if (&modalView == passwordModalView_.get()) {
        answerPasswordDialog(modalView);
    }
}

void FileVC::didCancelModalView(ModalView& modalView)
{
    // Nothing is done; a password typed into the closed dialog is dropped.
    if (&modalView == passwordModalView_.get()) modalView.textField()->setText("");
}

void FileVC::answerPasteQuestion(ModalView& question, int index)
{
    switch (index) {
    case 0: // Overwrite: the clashing records keep their names
        pasteFromClipBoardWithProgress(true);
        break;
    case 1: // Copy of File
        // Names held by the records that do not clash are collected first. Each clash then gets a
        // duplicate name that avoids them, and that name is added in turn, so two clashes cannot
        // end up with the same copy name.
        if (auto* clashes = question.userInfo().get<FileSet>(FILE_KEY)) {
            // Names given to the other records stay theirs.
            std::set<std::string> given;
            for (const auto& record : ClipboardManager::sharedManager().files())
                if (!clashes->contains(*record)) given.insert(record->pasteName().value_or(record->displayName()));
            for (const auto& record : *clashes) {
                record->setPasteName(duplicateName(record->displayName(), true, given));
                given.insert(*record->pasteName());
            }
        }
        pasteFromClipBoardWithProgress(false);
        break;
    case 2: // Skip: the stores leave the listed names alone and count them as done
        pasteFromClipBoardWithProgress(false);
        break;
    default: break;
    }
}

void FileVC::answerPasswordDialog(ModalView& dialog)
{
    // The typed password leaves the field at once: from here on it lives only in the job it starts.
    const std::string password = dialog.textField()->text();
    dialog.textField()->setText("");
    // The mission is stored as an int64 and compared with the enum's values. Without a mission the
    // typed password is only dropped.
    const auto* mission = dialog.userInfo().get<int64_t>(PasswordMissionKey);
    if (!mission) return;
    if (*mission == int64_t(PasswordMission::UnZip)) {
        // Extraction needs a non-null archive record; zip takes the stored file set.
        if (auto* archive = dialog.userInfo().get<std::shared_ptr<FileObject>>(FILE_KEY); archive && *archive)
            unZip(*archive, password);
    } else if (*mission == int64_t(PasswordMission::Zip)) {
        if (auto* files = dialog.userInfo().get<FileSet>(FILE_KEY)) zip(*files, password);
    }
}

} // namespace morvelt
