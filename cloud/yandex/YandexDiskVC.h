#pragma once

#include "cloud/common/CloudFileVC.h"
#include "cloud/common/FreeSpace.h"
#include "cloud/webdav/WebDavClientDelegate.h"
#include "cloud/yandex/YandexLocalCopies.h"
#include "cloud/yandex/YandexQuotaRequest.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class WebDavClient;

// The file browser over the user's Yandex Disk: lists and manages files over WebDAV through its own
// WebDavClient, takes the free space from a quota request, signs in with the OAuth 2 implicit grant in
// the system browser, and fetches local copies before a file is opened, saved to the photo library,
// mailed or previewed. A source and a destination of pastes with every other store.
//
// Files are split by concern: YandexDiskVC.cpp (set-up, sign-in, listing),
// YandexDiskVCOperations.cpp (storage operations and pastes into Yandex Disk) and
// YandexDiskVCDownloads.cpp (local copies and the clipboard source side).
//
// Every download runs on a client of its own and keeps its purpose and record, so an answer, success or
// failure, reaches only the one that asked: the late answers of an abandoned mail, or of a screen that
// is gone, reach nobody.
// Nothing is deleted before its replacement exists: an overwriting paste sends the upload, copy or
// move with overwrite. A 401 forgets the authorization value and the local copies. Main thread only.
class YandexDiskVC : public CloudFileVC, public WebDavClientDelegate {
public:
    // A browser showing `root` (the home list gives "/" named by the localized "Yandex").
    static std::shared_ptr<YandexDiskVC> create(std::shared_ptr<FileObject> root, bool isMaster);

    // Begins a sign-in in the system browser, with a fresh state in its URL.
    void getToken();
    void finishGettingToken();
    // The client, made on first use with the authorization value of that moment.
    std::shared_ptr<WebDavClient> wdClient();
    void customizeInterface() override;
    // Sends the quota request; its answer sends the listing request of the current folder.
    void getFreeSpace();

    // Hooks
    std::optional<FileList> filesFromCurrentFolder() override;
    std::optional<int64_t> freeSpace() override { return FreeSpace::fromAvailable(spaceAmount_); }
    FileSourceKind fileSource() override { return FileSourceKind::YandexDisk; }
    void remove(const std::shared_ptr<FileObject>& file) override;
    void paste(const std::shared_ptr<FileObject>& file, bool overWrite) override;
    void newFolder(const std::string& name) override;
    void newFile(const std::string& name, const std::string& content) override;
    void rename(const std::shared_ptr<FileObject>& file, const std::string& newName) override;
    void sendMail(const FileSet& files) override;

    // ClipboardDestinationDelegate
    void fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path) override;
    // ClipboardSourceDelegate
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override;
    void needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                               bool overWrite) override;

    // WebDavClientDelegate
    void webDavClientDidFinishLoadingFileList(WebDavClient&, const std::vector<WebDavEntry>& list) override;
    void webDavClientLoadingFileListError(WebDavClient&, const NetError& error) override;
    void webDavClientDidFinishRemoving(WebDavClient&, const std::string& remotePath) override;
    void webDavClientRemovingError(WebDavClient&, const NetError& error) override;
    void didFinishCopying(WebDavClient&) override;
    void webDavClientCopyingError(WebDavClient&, const NetError& error) override;
    void didFinishMoving(WebDavClient&) override;
    void webDavClientMovingError(WebDavClient&, const NetError& error) override;
    void didFinishCreatingFolder(WebDavClient&) override;
    void webDavClientCreatingFolderError(WebDavClient&, const NetError& error) override;
    void didFinishUploading(WebDavClient&) override;
    void webDavClientUploadingError(WebDavClient&, const NetError& error) override;
    void webDavClientDidFinishDownloading(WebDavClient&, const std::string& localPath) override;
    void webDavClientDownloadingError(WebDavClient&, const NetError& error) override;

    // State, for tests.
    std::optional<int64_t> spaceUsed() const { return spaceUsed_; }
    size_t downloadsInFlight() const { return downloads_.size(); }
    bool listingInFlight() const { return listingInFlight_; }
    const YandexLocalCopies& localCopies() const;

private:
    // What a download is for.
    enum class Purpose { LocalCopy, Mail, ToCache, ToFolder }; // LocalCopy: for open, save or preview
    struct Download {
        Purpose purpose;
        std::shared_ptr<FileObject> file;
        std::weak_ptr<ClipboardDestinationDelegate> destination; // ToCache, ToFolder
        std::shared_ptr<WebDavClient> client; // its own, so that its answer names it
        LocalCopyUse use = LocalCopyUse::Open; // LocalCopy
    };

    std::shared_ptr<YandexDiskVC> sharedYandexDiskVC()
    {
        return std::static_pointer_cast<YandexDiskVC>(sharedController());
    }
    const char* webDomainSetting() const override;
    void viewDidLoadConnected() override;
    void quotaArrived(uint64_t listing, const YandexQuotaRequest::Answer& answer);
    // A listing or quota request refused the authorization value.
    void listingUnauthorized();
    // Handles a 401 (answers YES for one): forgets the authorization value, the client's and the local
    // copies, and says "Need authorization".
    bool refusedAuthorization(const NetError& error);
    // The current folder's path joined with `name`.
    std::string pathInCurrentFolder(const std::string& name) const;
    // A completion on a later turn of the run loop.
    void reportLater(bool ok, bool isPaste);
    void pasteToYandex(const std::shared_ptr<FileObject>& file, const std::string& newPath, bool overWrite);
    void uploadPaste(const std::string& localPath, const std::string& remotePath);
    void endNewFile();
    // Hands the local copy to the base operation of `use` when it is there, else downloads it first.
    void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) override;
    void startDownload(const std::string& remotePath, const std::string& localPath, Download download,
                       URLRequest::ClashNames keepExisting = {});
    // The download a client's answer belongs to, taken out of those in flight; none once abandoned.
    std::optional<Download> takeDownload(const WebDavClient& client);
    void downloadFailed(const Download& download);
    void abandonMail();

    int filesToLoadCount_ = 0;
    int filesArrived_ = 0;
    bool uploadNewFile_ = false;
    bool moveForRename_ = false;
    std::optional<int64_t> spaceAmount_;
    std::optional<int64_t> spaceUsed_;
    std::optional<std::vector<WebDavEntry>> loadedFileList_;
    std::shared_ptr<WebDavClient> wdClient_;
    FileSet filesToSend_;

    std::map<const WebDavClient*, Download> downloads_;
    mutable std::optional<YandexLocalCopies> localCopies_;
    std::vector<std::string> newFileTemporaries_;
    uint64_t listing_ = 0; // the listing in flight; older answers are dropped
    std::string listingFolder_; // the folder it lists
    bool askedForToken_ = false; // a listing's 401 asked for a sign-in during this visit
    bool listingInFlight_ = false;
};

} // namespace morvelt
