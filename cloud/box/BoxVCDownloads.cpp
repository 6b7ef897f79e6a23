// Local copies for open, save, preview and mail, and the clipboard source side.
#include "cloud/box/BoxVC.h"

#include "cloud/box/BoxClient.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

std::optional<LocalCopy> BoxVC::localCopies() const
{
    auto app = appDelegate_.lock();
    auto cache = app ? app->cache() : nullptr;
    if (!cache || !cache->path()) return std::nullopt;
    return LocalCopy(*cache->path(), "box");
}

std::optional<std::string> BoxVC::localCopyPath(const FileObject& file) const
{
    auto copies = localCopies();
    if (!copies || !file.ID() || file.ID()->empty()) return std::nullopt;
    return copies->pathFor(*file.ID(), file.displayName());
}

bool BoxVC::prepareCopyFolder(const std::string& copyPath) const
{
    auto copies = localCopies();
    return copies && copies->prepare(copyPath);
}

// ---- Open, save, preview, mail ----

void BoxVC::withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use)
{
    auto copy = localCopyPath(*file);
    if (!copy || file->isFolder()) return;
    // A copy that is there is used as it is: a second open costs no download.
    if (FileManager::fileExists(*copy) && !FileManager::isFolder(*copy)) return handOver(use, *copy);
    auto app = appDelegate_.lock();
    if (!prepareCopyFolder(*copy)) return localCopyFailed();
    if (app) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    client()->download(*file->ID(), *copy, [weak, use, path = *copy](int result) {
        auto self = weak.lock();
        if (!self) return;
        if (result != BoxClient::success) return self->localCopyFailed();
        if (auto app = self->appDelegate_.lock()) app->hideProgressHUD(self);
        self->handOver(use, path);
    });
}

void BoxVC::sendMail(const FileSet& files)
{
    // One batch at a time: the answers of an earlier batch are dropped.
    const uint64_t batch = ++mailBatch_;
    struct Mail {
        FileSet ready;
        size_t pending = 0;
        size_t failed = 0;
    };
    auto mail = std::make_shared<Mail>();
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    auto app = appDelegate_.lock();
    for (const auto& file : files) {
        if (file->isFolder()) continue;
        auto copy = localCopyPath(*file);
        if (!copy) continue;
        if (FileManager::fileExists(*copy) && !FileManager::isFolder(*copy)) {
            mail->ready.insert(FileObject::fileWithPath(*copy));
            continue;
        }
        if (!prepareCopyFolder(*copy)) {
            ++mail->failed;
            continue;
        }
        ++mail->pending;
        if (app) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
        client()->download(*file->ID(), *copy, [weak, batch, mail, path = *copy](int result) {
            auto self = weak.lock();
            if (!self || batch != self->mailBatch_) return;
            if (result == BoxClient::success) mail->ready.insert(FileObject::fileWithPath(path));
            else ++mail->failed;
            if (--mail->pending > 0) return;
            self->mailGathered(mail->ready, mail->failed);
        });
    }
    if (mail->pending == 0) mailGathered(mail->ready, mail->failed);
}

// ---- The clipboard source side ----

void BoxVC::needPasteToCacheFile(const std::shared_ptr<FileObject>& file)
{
    std::weak_ptr<ClipboardDestinationDelegate> destination = ClipboardManager::sharedManager().destDelegate();
    auto copy = file->isFolder() ? std::nullopt : localCopyPath(*file);
    if (!copy || !prepareCopyFolder(*copy)) {
        if (auto d = destination.lock()) d->fileDidPasteToCache(file, std::nullopt);
        return;
    }
    // The download replaces an older copy only once the new content is complete.
    client()->download(*file->ID(), *copy, [destination, file, path = *copy](int result) {
        if (auto d = destination.lock())
            d->fileDidPasteToCache(file,
                                   result == BoxClient::success ? std::optional<std::string>(path) : std::nullopt);
    });
}

void BoxVC::needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath, bool overWrite)
{
    std::weak_ptr<ClipboardDestinationDelegate> destination = ClipboardManager::sharedManager().destDelegate();
    // Nothing is removed first: the download replaces the old file only when it is complete. Without
    // overwrite a file already there is kept and the paste fails, and one that takes the name while the
    // download runs is kept too: the download takes the name a clash gets.
    if (file->isFolder() || !file->ID() || (!overWrite && FileManager::attributesOfItem(newPath).ok())) {
        if (auto d = destination.lock()) d->fileDidPasteToFolder(false);
        return;
    }
    client()->download(
        *file->ID(), newPath,
        [destination](int result) {
            if (auto d = destination.lock()) d->fileDidPasteToFolder(result == BoxClient::success);
        },
        pasteClashNames(newPath, overWrite));
}

} // namespace morvelt
