// The storage operations and the pastes into Google Drive, each ending in exactly one doneAction or
// finishPaste.
#include "cloud/gdrive/GoogleDriveVC.h"

#include "cloud/gdrive/GoogleDriveService.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

namespace morvelt {

// ---- Remove, new folder, new file, rename ----

void GoogleDriveVC::remove(const std::shared_ptr<FileObject>& file)
{
    // An entry without a Drive ID cannot be addressed and fails through the posted report.
    if (!file->ID()) return report(false, false);
    // The local copy is dropped before the remote removal is sent, whatever that removal's result.
    if (auto copies = localCopies()) copies->drop(*file->ID());
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    service()->remove(*file->ID(), [weak](bool ok) {
        if (auto self = weak.lock()) self->doneAction(ok);
    });
}

void GoogleDriveVC::newFolder(const std::string& name)
{
    // noAuthorization handles the not-signed-in case; no request is sent.
    if (!isAuthorized_) return noAuthorization();
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    // A returned id counts as success; the new folder goes under the current folder or "root".
    service()->insertFolder(name, currentFolderID(), [weak](const std::optional<std::string>& id) {
        if (auto self = weak.lock()) self->doneAction(id.has_value());
    });
}

void GoogleDriveVC::newFile(const std::string& name, const std::string& content)
{
    if (!isAuthorized_) return noAuthorization();
    // Staged in tmp/ under a name of its own: a title may hold "/".
    const std::string folder = Container::current()->caches() + "/tmp";
    (void)FileManager::createFolder(folder);
    // A UUID name keeps staged files from colliding; the user's name travels only as the paste
    // name.
    const std::string staged = folder + "/drive-new-" + UUID::random().UUIDString();
    if (!FileManager::createNewFile(staged, content)) {
        Log::line("GoogleDriveVC", "Could not stage the new file");
        return report(false, false);
    }
    auto record = FileObject::fileWithPath(staged);
    record->setPasteName(name);
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    // No clash is passed, so an existing entry of the same name stays beside the new one.
    uploadFile(record, std::nullopt, [weak, staged](bool ok) {
        (void)FileManager::removeItem(staged);
        // The staged file is removed whether the upload succeeded or not, before the result is
        // reported.
        if (auto self = weak.lock()) self->doneAction(ok);
    });
}

void GoogleDriveVC::rename(const std::shared_ptr<FileObject>& file, const std::string& newName)
{
    if (!file->ID()) return report(false, false);
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    service()->rename(*file->ID(), newName, [weak](bool ok) {
        if (auto self = weak.lock()) self->doneAction(ok);
    });
}

// ---- Uploads ----

void GoogleDriveVC::uploadFile(const std::shared_ptr<FileObject>& file, const std::optional<GoogleDriveItem>& clash,
                               std::function<void(bool)> done)
{
    // A record without a local path has nothing to upload and fails at once.
    if (!file->path()) return done(false);
    const std::string path = *file->path(), title = file->pasteName().value_or(file->displayName());
    const std::string folder = currentFolderID();
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    // Only a plain, non-native file is updated in place; a clashing folder or native document gets
    // a new entry, and the old one is removed afterwards.
    if (clash && !clash->isFolder && !clash->exportType) {
        // Onto a listed file: new content of it, the same id.
        return service()->upload(path, title, folder, clash->id,
                                 [done](const std::optional<std::string>& id) { done(id.has_value()); });
    }
    thenReplace(
        clash,
        [weak, path, title, folder](std::function<void(bool)> written) {
            // The service is looked up when the write runs, through the weak controller.
            if (auto self = weak.lock())
                self->service()->upload(path, title, folder, std::nullopt,
                                        [written](const std::optional<std::string>& id) { written(id.has_value()); });
        },
        std::move(done));
}

// The write gets a continuation to call with its result; the old entry is removed only after that
// result is known.
void GoogleDriveVC::thenReplace(const std::optional<GoogleDriveItem>& clash,
                                std::function<void(std::function<void(bool)>)> write, std::function<void(bool)> done)
{
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    write([weak, clash, done](bool ok) {
        auto self = weak.lock();
        // With no clash, a failed write, or a controller that is gone, the write's result is
        // passed on unchanged and nothing is removed.
        if (!self || !ok || !clash) return done(ok);
        // The replacement is there: the old entry goes (its removal failing leaves both).
        self->service()->remove(clash->id, [done](bool) { done(true); });
    });
}

// ---- Paste into Google Drive ----

std::optional<GoogleDriveItem> GoogleDriveVC::listedItem(const std::string& name, bool& several) const
{
    // Returns the last item with that display name; several turns true once a second match is
    // seen.
    std::optional<GoogleDriveItem> found;
    several = false;
    for (auto& item : listedItems_) {
        if (item.displayName != name) continue;
        if (found) several = true;
        found = item;
    }
    return found;
}

void GoogleDriveVC::paste(const std::shared_ptr<FileObject>& file, bool overWrite)
{
    if (!isAuthorized_) return noAuthorization();
    const std::string name = file->pasteName().value_or(file->displayName());
    // A name not listed here pastes as a new entry with no clash.
    if (!isFileNameInCurrentFolder(name)) return pasteToGoogle(file, std::nullopt);
    if (!overWrite) return report(true, true); // skipped: counts as done
    bool several = false;
    auto clash = listedItem(name, several);
    // With two or more entries of the same name there is no way to tell which to replace, so the
    // paste fails.
    if (!clash || several) return report(false, true);
    auto& clipboard = ClipboardManager::sharedManager();
    if (clipboard.source() == FileSourceKind::GoogleDrive) {
        // The old entry is the pasted item itself, or the folder that holds it: cannot be replaced.
        auto sourceFolder = clipboard.sourceFolder();
        // Replacing the pasted item itself, or its own source folder, would delete the source, so
        // it is refused.
        if (file->ID() == clash->id || (clash->isFolder && sourceFolder && sourceFolder->ID() == clash->id))
            return report(false, true);
    }
    pasteToGoogle(file, clash);
}

void GoogleDriveVC::pasteToGoogle(const std::shared_ptr<FileObject>& file, const std::optional<GoogleDriveItem>& clash)
{
    auto& clipboard = ClipboardManager::sharedManager();
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    auto finish = [weak](bool ok) {
        if (auto self = weak.lock()) self->finishPaste(ok);
    };
    switch (clipboard.source()) {
    case FileSourceKind::LocalFolders:
        // Local folders are refused, and so are local entries without a path; files are uploaded,
        // replacing any clash.
        if (file->isFolder() || !file->path()) return report(false, true); // folders stay in their store
        return uploadFile(file, clash, finish);
    case FileSourceKind::GoogleDrive: {
        if (!file->ID()) return report(false, true);
        const std::string id = *file->ID(), folder = currentFolderID();
        const std::string title = file->pasteName().value_or(file->displayName());
        // A copy within Drive makes a new entry and then removes the clash; a cut moves the item
        // into this folder by changing its parents.
        if (clipboard.mode() == ClipboardMode::Copy) {
            // The service copies files only: a folder's copy would be an empty folder. Refused before
            // anything, so a clashing entry stays.
            if (file->isFolder()) return report(false, true);
            return thenReplace(
                clash,
                [weak, id, title, folder](std::function<void(bool)> written) {
                    if (auto self = weak.lock())
                        self->service()->copy(id, title, folder, [written](const std::optional<std::string>& copy) {
                            written(copy.has_value());
                        });
                },
                finish);
        }
        return thenReplace(
            clash,
            [weak, id, folder](std::function<void(bool)> written) {
                if (auto self = weak.lock()) self->service()->moveTo(id, folder, written);
            },
            finish);
    }
    // Any other store first produces a local copy: this controller registers as the destination,
    // and the source's answer arrives in fileDidPasteToCache.
    default: {
        auto source = clipboard.sourceDelegate();
        if (!source) return report(false, true);
        clipboard.setDestDelegate(std::static_pointer_cast<ClipboardDestinationDelegate>(sharedDriveVC()));
        source->needPasteToCacheFile(file);
        return;
    }
    }
}

void GoogleDriveVC::fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path)
{
    // A missing file or a failed local copy ends the paste as failed.
    if (!file || !path) return finishPaste(false);
    const std::string name = file->pasteName().value_or(file->displayName());
    bool several = false;
    auto clash = listedItem(name, several);
    // The clash is looked up again by name here, because the local copy arrives later; an
    // ambiguous name fails.
    if (several) return finishPaste(false);
    auto record = FileObject::fileWithPath(*path);
    record->setPasteName(name);
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    // The cached copy is uploaded under the paste name, with the same in-place or replace-after
    // rules as uploadFile.
    uploadFile(record, clash, [weak](bool ok) {
        if (auto self = weak.lock()) self->finishPaste(ok);
    });
}

} // namespace morvelt
