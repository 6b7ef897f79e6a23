// Local copies for open, save, preview and mail, and the clipboard source side: each download keeps
// its purpose and record until its own answer arrives.
#include "cloud/dropbox/DropboxVC.h"

#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

void DropboxVC::withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use)
{
    if (!file->path()) return;
    const std::string copy = localCopyPath(*file);
    // A copy that is there is used as it is: a second open costs no download.
    if (FileManager::fileExists(copy)) return handOver(use, copy);
    if (!localCopies().prepare(copy)) return;
    loadForOpen_ = use == LocalCopyUse::Open;
    loadForSave_ = use == LocalCopyUse::Save;
    loadForPreview_ = use == LocalCopyUse::Preview;
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
    track(restClient()->loadFile(*file->path(), copy), {Purpose::LocalCopy, file, {}, {}, {}, {}, {}, use});
}

void DropboxVC::sendMail(const FileSet& files)
{
    abandonMail();
    for (const auto& file : files) {
        if (file->isFolder() || !file->path()) continue;
        const std::string copy = localCopyPath(*file);
        if (FileManager::fileExists(copy)) {
            filesToSend_.insert(FileObject::fileWithPath(copy));
            continue;
        }
        if (!localCopies().prepare(copy)) continue;
        loadForSend_ = true;
        ++filesToLoadCount_;
        if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
        track(restClient()->loadFile(*file->path(), copy), {Purpose::Mail, file, {}, {}, {}, {}, {}});
    }
    if (filesToLoadCount_ == 0) mailLocalCopies(std::exchange(filesToSend_, {}));
}

void DropboxVC::abandonMail()
{
    // The mail's downloads still in flight are forgotten: their late answers reach nobody.
    for (auto it = pending_.begin(); it != pending_.end();)
        it = it->second.purpose == Purpose::Mail ? pending_.erase(it) : std::next(it);
    loadForSend_ = false;
    filesToLoadCount_ = 0;
    filesArrived_ = 0;
    filesToSend_ = {};
}

void DropboxVC::downloadFinished(const Pending& pending, const std::string& localPath)
{
    auto app = appDelegate_.lock();
    switch (pending.purpose) {
    case Purpose::LocalCopy:
        loadForOpen_ = loadForSave_ = loadForPreview_ = false;
        if (app) app->hideProgressHUD(weak_from_this());
        return handOver(pending.use, localPath);
    case Purpose::Mail:
        filesToSend_.insert(FileObject::fileWithPath(localPath));
        if (++filesArrived_ < filesToLoadCount_) return;
        if (app) app->hideProgressHUD(weak_from_this());
        loadForSend_ = false;
        filesToLoadCount_ = 0;
        filesArrived_ = 0;
        return mailLocalCopies(std::exchange(filesToSend_, {}));
    case Purpose::ToCache:
        if (auto destination = pending.destination.lock()) destination->fileDidPasteToCache(pending.file, localPath);
        return;
    case Purpose::ToFolder:
        if (auto destination = pending.destination.lock()) destination->fileDidPasteToFolder(true);
        return;
    default: return;
    }
}

void DropboxVC::downloadFailed(const Pending& pending)
{
    switch (pending.purpose) {
    case Purpose::LocalCopy:
    case Purpose::Mail:
        loadForOpen_ = loadForSave_ = loadForPreview_ = false;
        abandonMail();
        return localCopyFailed();
    case Purpose::ToCache:
        if (auto destination = pending.destination.lock()) destination->fileDidPasteToCache(pending.file, std::nullopt);
        return;
    case Purpose::ToFolder:
        if (auto destination = pending.destination.lock()) destination->fileDidPasteToFolder(false);
        return;
    default: return;
    }
}

// ---- The clipboard source side ----

void DropboxVC::needPasteToCacheFile(const std::shared_ptr<FileObject>& file)
{
    std::weak_ptr<ClipboardDestinationDelegate> destination = ClipboardManager::sharedManager().destDelegate();
    if (file->isFolder() || !file->path()) {
        if (auto d = destination.lock()) d->fileDidPasteToCache(file, std::nullopt);
        return;
    }
    const std::string copy = localCopyPath(*file);
    if (!localCopies().prepare(copy)) {
        if (auto d = destination.lock()) d->fileDidPasteToCache(file, std::nullopt);
        return;
    }
    // The download replaces an older copy only once the new content is complete.
    loadToCache_ = true;
    track(restClient()->loadFile(*file->path(), copy), {Purpose::ToCache, file, destination, {}, {}, {}, {}});
}

void DropboxVC::needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                                      bool overWrite)
{
    std::weak_ptr<ClipboardDestinationDelegate> destination = ClipboardManager::sharedManager().destDelegate();
    // Nothing is removed first: the download replaces the old file only when it is complete. Without
    // overwrite a file already there is kept and the paste fails, and one that takes the name while the
    // download runs is kept too: the download takes the name a clash gets.
    if (file->isFolder() || !file->path() || (!overWrite && FileManager::attributesOfItem(newPath).ok())) {
        if (auto d = destination.lock()) d->fileDidPasteToFolder(false);
        return;
    }
    loadToCache_ = false;
    track(restClient()->loadFile(*file->path(), newPath, pasteClashNames(newPath, overWrite)),
          {Purpose::ToFolder, file, destination, {}, {}, {}, {}});
}

} // namespace morvelt
