// The storage operations and the pastes into Yandex Disk, each ending in exactly one doneAction or
// finishPaste.
#include "cloud/yandex/YandexDiskVC.h"

#include "cloud/webdav/WebDavClient.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

// Joins the name to the current folder's path, or to "/" when there is no current folder or it has
// no path, after stripping every closing slash. For example, "/My Docs/" and "a.txt" give "/My
// Docs/a.txt", while the root "/" strips to "" and gives "/a.txt".
std::string YandexDiskVC::pathInCurrentFolder(const std::string& name) const
{
    std::string folder = currentFolder_ && currentFolder_->path() ? *currentFolder_->path() : "/";
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + name;
}

// Hands an outcome that was decided without any request to the main queue, so the caller sees the
// ending only after the starting call has returned. The captured shared pointer keeps the browser
// alive until then, and isPaste picks finishPaste over doneAction.
void YandexDiskVC::reportLater(bool ok, bool isPaste)
{
    mainQueue().async(
        [self = sharedYandexDiskVC(), ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
}

// ---- Remove, new folder, new file, rename ----

void YandexDiskVC::remove(const std::shared_ptr<FileObject>& file)
{
    // A record without a path cannot be removed; it ends as failed and no request goes out.
    if (!file->path()) return reportLater(false, false);
    // The copy is forgotten before the outcome is known, and for a folder this forgets every copy.
    localCopies().drop(*file->path(), file->isFolder());
    wdClient()->remove(*file->path());
}

void YandexDiskVC::webDavClientDidFinishRemoving(WebDavClient&, const std::string&)
{
    doneAction(true);
}

void YandexDiskVC::webDavClientRemovingError(WebDavClient&, const NetError& error)
{
    refusedAuthorization(error);
    doneAction(false);
}

void YandexDiskVC::newFolder(const std::string& name)
{
    // Without a stored authorization value nothing is sent, and the call ends through
    // noAuthorization.
    if (YandexAuthorization::value().empty()) return noAuthorization();
    // A name that is not one path component, such as "box/x.txt", is refused, so the folder can
    // only land directly inside the current folder.
    if (!FileManager::isSafeComponent(name)) {
        Log::line("YandexDiskVC", "Refused a folder name that is not one path component");
        return reportLater(false, false);
    }
    wdClient()->createFolder(pathInCurrentFolder(name));
}

void YandexDiskVC::didFinishCreatingFolder(WebDavClient&)
{
    doneAction(true);
}

void YandexDiskVC::webDavClientCreatingFolderError(WebDavClient&, const NetError& error)
{
    refusedAuthorization(error);
    doneAction(false);
}

void YandexDiskVC::newFile(const std::string& name, const std::string& content)
{
    if (YandexAuthorization::value().empty()) return noAuthorization();
    if (!FileManager::isSafeComponent(name)) {
        Log::line("YandexDiskVC", "Refused a file name that is not one path component");
        return reportLater(false, false);
    }
    // The content goes up from a file of its own, removed when the upload has ended.
    const std::string temporary = localCopies().temporaryFile();
    // When the content cannot be written, nothing is queued or uploaded, so endNewFile finds no
    // temporary of this call to remove.
    if (auto made = FileManager::createNewFile(temporary, content); !made) {
        Log::line("YandexDiskVC", "Could not write the new file: " + made.error().message);
        return reportLater(false, false);
    }
    newFileTemporaries_.push_back(temporary);
    // Marks the pending upload as a new file, so the upload handlers end it with endNewFile and
    // doneAction rather than finishPaste; uploadPaste clears the flag again.
    uploadNewFile_ = true;
    wdClient()->upload(temporary, pathInCurrentFolder(name));
}

void YandexDiskVC::endNewFile()
{
    // New files are made one at a time (the overlay is up meanwhile), so the oldest is this upload's.
    if (newFileTemporaries_.empty()) return;
    (void)FileManager::removeItem(newFileTemporaries_.front());
    // Only the front entry is dropped, so entries pair with uploads only while new files go up one
    // at a time; a failed removal is ignored.
    newFileTemporaries_.erase(newFileTemporaries_.begin());
}

void YandexDiskVC::rename(const std::shared_ptr<FileObject>& file, const std::string& newName)
{
    if (!file->path() || !FileManager::isSafeComponent(newName)) {
        Log::line("YandexDiskVC", "Refused a new name that is not one path component");
        return reportLater(false, false);
    }
    localCopies().drop(*file->path(), file->isFolder());
    // Routes the move's completion to doneAction. A cut paste sets the same flag to false, and
    // whichever of the two set it last decides.
    moveForRename_ = true;
    // The new path is built in the current folder, not from the file's own path.
    wdClient()->move(*file->path(), pathInCurrentFolder(newName));
}

// ---- Paste into Yandex Disk ----

void YandexDiskVC::paste(const std::shared_ptr<FileObject>& file, bool overWrite)
{
    if (YandexAuthorization::value().empty()) {
        if (auto app = appDelegate_.lock()) app->showQuickMesage(L("Need authorization"));
        return reportLater(false, true);
    }
    // The name defaults to the display name when no paste name was set, and it must be one
    // component or the paste fails.
    const std::string name = file->pasteName().value_or(file->displayName());
    if (!FileManager::isSafeComponent(name)) {
        Log::line("YandexDiskVC", "Refused a paste name that is not one path component");
        return reportLater(false, true);
    }
    const bool taken = isFileNameInCurrentFolder(name);
    if (taken && !overWrite) return reportLater(true, true); // skipped: counts as done
    // Overwrite is sent only when the name is taken, so a paste with overWrite true onto a free
    // name goes out with Overwrite::No.
    pasteToYandex(file, pathInCurrentFolder(name), taken);
}

void YandexDiskVC::pasteToYandex(const std::shared_ptr<FileObject>& file, const std::string& newPath, bool overWrite)
{
    auto& clipboard = ClipboardManager::sharedManager();
    const Overwrite overwrite = overWrite ? Overwrite::Yes : Overwrite::No;
    switch (clipboard.source()) {
    case FileSourceKind::LocalFolders:
        if (file->isFolder() || !file->path()) return reportLater(false, true); // folders stay in their store
        uploadPaste(*file->path(), newPath);
        return;
    case FileSourceKind::YandexDisk:
        if (!file->path()) return reportLater(false, true);
        // The destination's copy is dropped first because its content is about to change; a cut
        // also drops the source's copy.
        localCopies().drop(newPath, file->isFolder());
        if (clipboard.mode() == ClipboardMode::Copy) {
            wdClient()->copy(*file->path(), newPath, overwrite);
        } else {
            localCopies().drop(*file->path(), file->isFolder());
            // Routes didFinishMoving and its error to finishPaste instead of doneAction.
            moveForRename_ = false;
            wdClient()->move(*file->path(), newPath, overwrite);
        }
        return;
    default: {
        auto source = clipboard.sourceDelegate();
        if (!source) return reportLater(false, true);
        // Registers this browser as the paste destination, so the source's answer arrives in
        // fileDidPasteToCache, which uploads the cached file.
        clipboard.setDestDelegate(std::static_pointer_cast<ClipboardDestinationDelegate>(sharedYandexDiskVC()));
        source->needPasteToCacheFile(file);
        return;
    }
    }
}

void YandexDiskVC::uploadPaste(const std::string& localPath, const std::string& remotePath)
{
    // A PUT replaces the old file only once the new content has arrived whole.
    localCopies().drop(remotePath, false);
    // Routes the upload's completion to finishPaste; newFile sets the flag back to true.
    uploadNewFile_ = false;
    wdClient()->upload(localPath, remotePath);
}

void YandexDiskVC::fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path)
{
    if (!file || !path) return finishPaste(false);
    const std::string name = file->pasteName().value_or(file->displayName());
    if (!FileManager::isSafeComponent(name)) return finishPaste(false);
    uploadPaste(*path, pathInCurrentFolder(name));
}

void YandexDiskVC::didFinishCopying(WebDavClient&)
{
    finishPaste(true);
}

void YandexDiskVC::webDavClientCopyingError(WebDavClient&, const NetError& error)
{
    refusedAuthorization(error);
    finishPaste(false);
}

void YandexDiskVC::didFinishMoving(WebDavClient&)
{
    moveForRename_ ? doneAction(true) : finishPaste(true);
}

void YandexDiskVC::webDavClientMovingError(WebDavClient&, const NetError& error)
{
    refusedAuthorization(error);
    moveForRename_ ? doneAction(false) : finishPaste(false);
}

void YandexDiskVC::didFinishUploading(WebDavClient&)
{
    // A paste upload simply ends the paste. A new-file upload first removes its temporary file and
    // then ends the action.
    if (!uploadNewFile_) return finishPaste(true);
    endNewFile();
    doneAction(true);
}

void YandexDiskVC::webDavClientUploadingError(WebDavClient&, const NetError& error)
{
    refusedAuthorization(error);
    if (!uploadNewFile_) return finishPaste(false);
    endNewFile();
    doneAction(false);
}

} // namespace morvelt
