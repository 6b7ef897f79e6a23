// Local copies for open, save, preview and mail, and the clipboard source side: each download keeps
// its purpose and record until its own answer arrives.
#include "cloud/yandex/YandexDiskVC.h"

#include "cloud/webdav/WebDavClient.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

// ---- Open, save, preview, mail ----

void YandexDiskVC::withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use)
{
    auto copy = localCopies().pathFor(*file);
    if (!copy || !file->path()) return;
    // A copy that is there is used as it is: a second open costs no download.
    if (FileManager::fileExists(*copy)) return handOver(use, *copy);
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
    startDownload(*file->path(), *copy, {Purpose::LocalCopy, file, {}, {}, use});
}

void YandexDiskVC::sendMail(const FileSet& files)
{
    abandonMail();
    for (const auto& file : files) {
        if (file->isFolder()) continue;
        auto copy = localCopies().pathFor(*file);
        if (!copy || !file->path()) continue;
        if (FileManager::fileExists(*copy)) {
            filesToSend_.insert(FileObject::fileWithPath(*copy));
            continue;
        }
        ++filesToLoadCount_;
        if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Downloading"), weak_from_this());
        startDownload(*file->path(), *copy, {Purpose::Mail, file, {}, {}});
    }
    if (filesToLoadCount_ == 0) {
        const FileSet ready = std::exchange(filesToSend_, {});
        mailLocalCopies(ready);
    }
}

void YandexDiskVC::abandonMail()
{
    for (auto it = downloads_.begin(); it != downloads_.end();)
        it = it->second.purpose == Purpose::Mail ? downloads_.erase(it) : std::next(it);
    filesToLoadCount_ = 0;
    filesArrived_ = 0;
    filesToSend_ = {};
}

// ---- Downloads ----

void YandexDiskVC::startDownload(const std::string& remotePath, const std::string& localPath, Download download,
                                 URLRequest::ClashNames keepExisting)
{
    if (download.purpose != Purpose::ToFolder && !localCopies().prepare(localPath)) {
        // Fails like a download, on a later turn.
        mainQueue().async([self = sharedYandexDiskVC(), download] { self->downloadFailed(download); });
        return;
    }
    auto client =
        WebDavClient::create(Settings::current()->string(setting::YandexWebDavEndpoint), YandexAuthorization::value());
    client->setDelegate(std::static_pointer_cast<WebDavClientDelegate>(sharedYandexDiskVC()));
    download.client = client;
    downloads_.emplace(client.get(), std::move(download));
    client->download(remotePath, localPath, std::move(keepExisting));
}

std::optional<YandexDiskVC::Download> YandexDiskVC::takeDownload(const WebDavClient& client)
{
    auto it = downloads_.find(&client);
    if (it == downloads_.end()) return std::nullopt;
    Download download = std::move(it->second);
    downloads_.erase(it);
    return download;
}

void YandexDiskVC::webDavClientDidFinishDownloading(WebDavClient& client, const std::string& localPath)
{
    auto download = takeDownload(client);
    if (!download) return; // its purpose was abandoned
    auto app = appDelegate_.lock();
    switch (download->purpose) {
    case Purpose::LocalCopy:
        if (app) app->hideProgressHUD(weak_from_this());
        handOver(download->use, localPath);
        return;
    case Purpose::Mail:
        filesToSend_.insert(FileObject::fileWithPath(localPath));
        if (++filesArrived_ < filesToLoadCount_) return;
        if (app) app->hideProgressHUD(weak_from_this());
        {
            const FileSet ready = std::exchange(filesToSend_, {});
            filesToLoadCount_ = 0;
            filesArrived_ = 0;
            mailLocalCopies(ready);
        }
        return;
    case Purpose::ToCache:
        if (auto destination = download->destination.lock())
            destination->fileDidPasteToCache(download->file, localPath);
        return;
    case Purpose::ToFolder:
        if (auto destination = download->destination.lock()) destination->fileDidPasteToFolder(true);
        return;
    }
}

void YandexDiskVC::webDavClientDownloadingError(WebDavClient& client, const NetError& error)
{
    refusedAuthorization(error);
    if (auto download = takeDownload(client)) downloadFailed(*download);
}

void YandexDiskVC::downloadFailed(const Download& download)
{
    switch (download.purpose) {
    case Purpose::LocalCopy:
    case Purpose::Mail: abandonMail(); return localCopyFailed();
    case Purpose::ToCache:
        if (auto destination = download.destination.lock())
            destination->fileDidPasteToCache(download.file, std::nullopt);
        return;
    case Purpose::ToFolder:
        if (auto destination = download.destination.lock()) destination->fileDidPasteToFolder(false);
        return;
    }
}

// ---- The clipboard source side ----

void YandexDiskVC::needPasteToCacheFile(const std::shared_ptr<FileObject>& file)
{
    auto& clipboard = ClipboardManager::sharedManager();
    std::weak_ptr<ClipboardDestinationDelegate> destination = clipboard.destDelegate();
    auto copy = file->isFolder() ? std::nullopt : localCopies().pathFor(*file);
    if (!copy || !file->path()) {
        if (auto d = destination.lock()) d->fileDidPasteToCache(file, std::nullopt);
        return;
    }
    // The download replaces an older copy only once the new content is complete.
    startDownload(*file->path(), *copy, {Purpose::ToCache, file, destination, {}});
}

void YandexDiskVC::needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                                         bool overWrite)
{
    auto& clipboard = ClipboardManager::sharedManager();
    std::weak_ptr<ClipboardDestinationDelegate> destination = clipboard.destDelegate();
    // Nothing is removed first: the download replaces the old file only when it is complete. Without
    // overwrite a file already there is kept and the paste fails, and one that takes the name while the
    // download runs is kept too: the download takes the name a clash gets.
    if (file->isFolder() || !file->path() || (!overWrite && FileManager::attributesOfItem(newPath).ok())) {
        if (auto d = destination.lock()) d->fileDidPasteToFolder(false);
        return;
    }
    startDownload(*file->path(), newPath, {Purpose::ToFolder, file, destination, {}},
                  pasteClashNames(newPath, overWrite));
}

} // namespace morvelt
