// Local copies for open, save, preview and mail, and the clipboard source side.
#include "cloud/gdrive/GoogleDriveVC.h"

#include "cloud/gdrive/GoogleDriveService.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

std::optional<LocalCopy> GoogleDriveVC::localCopies() const
{
    auto app = appDelegate_.lock();
    auto cache = app ? app->cache() : nullptr;
    if (!cache || !cache->path()) return std::nullopt;
    return LocalCopy(*cache->path(), "gdrive");
}

std::optional<std::string> GoogleDriveVC::localCopyPath(const FileObject& file) const
{
    auto copies = localCopies();
    if (!copies || !file.ID() || file.ID()->empty()) return std::nullopt;
    // A native item's copy is kept per export type too.
    std::string key = *file.ID();
    for (auto& item : listedItems_)
        if (item.id == key && item.exportType) key += " " + *item.exportType;
    return copies->pathFor(key, file.displayName());
}

void GoogleDriveVC::loadFileToCache(const std::shared_ptr<FileObject>& file,
                                    std::function<void(std::optional<std::string>)> done)
{
    auto copy = file->isFolder() ? std::nullopt : localCopyPath(*file);
    auto copies = localCopies();
    if (!copy || !file->path() || !copies || !copies->prepare(*copy)) return done(std::nullopt);
    // A copy that is there is used as it is.
    if (FileManager::fileExists(*copy) && !FileManager::isFolder(*copy)) return done(*copy);
    service()->fetch(*file->path(), *copy,
                     [done, path = *copy](bool ok) { done(ok ? std::optional<std::string>(path) : std::nullopt); });
}

// ---- Open, save, preview, mail ----

void GoogleDriveVC::withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use)
{
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    loadFileToCache(file, [weak, use](std::optional<std::string> path) {
        auto self = weak.lock();
        if (!self) return;
        if (!path) return self->localCopyFailed();
        if (auto app = self->appDelegate_.lock()) app->hideProgressHUD(self);
        self->handOver(use, *path);
    });
}

void GoogleDriveVC::sendMail(const FileSet& files)
{
    const uint64_t batch = ++mailBatch_;
    struct Mail {
        FileSet ready;
        size_t pending = 0;
        size_t failed = 0;
    };
    auto mail = std::make_shared<Mail>();
    mail->pending = files.size() + 1; // one more for the loop itself
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    // A folder is left out without counting as a failure.
    auto answered = [weak, batch, mail](std::optional<std::string> path, bool isFolder) {
        auto self = weak.lock();
        if (!self || batch != self->mailBatch_) return;
        if (path) mail->ready.insert(FileObject::fileWithPath(*path));
        else if (!isFolder) ++mail->failed;
        if (--mail->pending > 0) return;
        self->mailGathered(mail->ready, mail->failed);
    };
    for (const auto& file : files) {
        if (file->isFolder()) {
            answered(std::nullopt, true);
            continue;
        }
        loadFileToCache(file, [answered](std::optional<std::string> path) { answered(std::move(path), false); });
    }
    answered(std::nullopt, true);
}

// ---- The clipboard source side ----

void GoogleDriveVC::needPasteToCacheFile(const std::shared_ptr<FileObject>& file)
{
    std::weak_ptr<ClipboardDestinationDelegate> destination = ClipboardManager::sharedManager().destDelegate();
    loadFileToCache(file, [destination, file](std::optional<std::string> path) {
        if (auto d = destination.lock()) d->fileDidPasteToCache(file, path);
    });
}

void GoogleDriveVC::needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                                          bool overWrite)
{
    std::weak_ptr<ClipboardDestinationDelegate> destination = ClipboardManager::sharedManager().destDelegate();
    // Nothing is removed first: the fetch replaces the old file only when it is complete. Without
    // overwrite a file already there is kept and the paste fails, and one that takes the name while the
    // fetch runs is kept too: the fetch takes the name a clash gets.
    if (file->isFolder() || !file->path() || (!overWrite && FileManager::attributesOfItem(newPath).ok())) {
        if (auto d = destination.lock()) d->fileDidPasteToFolder(false);
        return;
    }
    service()->fetch(
        *file->path(), newPath,
        [destination](bool ok) {
            if (auto d = destination.lock()) d->fileDidPasteToFolder(ok);
        },
        pasteClashNames(newPath, overWrite));
}

} // namespace morvelt
