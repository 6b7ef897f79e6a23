#pragma once

#include "cloud/common/BrowserSignInVC.h"
#include "cloud/common/CloudFileVC.h"
#include "cloud/common/FreeSpace.h"
#include "cloud/common/LocalCopy.h"
#include "cloud/gdrive/GoogleDriveListing.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class GoogleDriveService;

// The file browser over the user's Google Drive: signs in through the browser sign-in screen (PKCE),
// takes the free space from "about", lists the current folder by "'ID' in parents" (native documents
// as their exports), and performs every storage operation through the shared Drive service. Local
// copies are kept per Drive id (and export type) and fetched to disk before a file is opened, saved,
// mailed or previewed. A source and a destination of pastes with every other store.
//
// Files by concern: GoogleDriveVC.cpp (set-up, sign-in, listing), GoogleDriveVCOperations.cpp
// (storage operations and pastes), GoogleDriveVCDownloads.cpp (local copies and the source side).
//
// Nothing is deleted before its replacement exists: an upload onto a listed file is new content of it
// (same id, one more revision); a copy or move runs first and the old entry goes after it. A sign-in
// dropped after a refused refresh shows the sign-in screen once. Main thread only.
class GoogleDriveVC : public CloudFileVC, public BrowserSignInVCDelegate {
public:
    // A browser showing `root` (the home list gives the folder "root").
    static std::shared_ptr<GoogleDriveVC> create(std::shared_ptr<FileObject> root, bool isMaster);

    void customizeInterface() override;
    void getFreeSpace();
    void startAuthorization();
    void finishAuthorization();
    bool isAuthorized() const { return isAuthorized_; }

    // Fetches a local copy of `file` (a copy that is there is used as it is) and answers its path, or
    // none when the fetch or its write failed.
    void loadFileToCache(const std::shared_ptr<FileObject>& file, std::function<void(std::optional<std::string>)> done);
    // Uploads the local file at `file`'s path as its pasteName into the current folder; onto a listed
    // file of that name, as new content of it.
    void uploadFile(const std::shared_ptr<FileObject>& file, const std::optional<GoogleDriveItem>& clash,
                    std::function<void(bool)> done);

    // BrowserSignInVCDelegate
    void browserSignInVCDidFinish(BrowserSignInVC& screen, int result) override;

    // Hooks
    std::optional<FileList> filesFromCurrentFolder() override;
    std::optional<int64_t> freeSpace() override { return FreeSpace::fromQuota(spaceAmount_, spaceUsed_); }
    FileSourceKind fileSource() override { return FileSourceKind::GoogleDrive; }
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

    std::optional<std::string> localCopyPath(const FileObject& file) const;
    std::shared_ptr<BrowserSignInVC> signInScreen() const { return signInScreen_.lock(); }

private:
    std::shared_ptr<GoogleDriveVC> sharedDriveVC()
    {
        return std::static_pointer_cast<GoogleDriveVC>(sharedController());
    }
    std::shared_ptr<GoogleDriveService> service() const;
    std::string currentFolderID() const;
    const char* webDomainSetting() const override;
    void viewDidLoadConnected() override;
    void signInLost();
    void report(bool ok, bool isPaste);
    std::optional<LocalCopy> localCopies() const;
    std::optional<GoogleDriveItem> listedItem(const std::string& name, bool& several) const;
    void pasteToGoogle(const std::shared_ptr<FileObject>& file, const std::optional<GoogleDriveItem>& clash);
    // Runs `write`, then removes the replaced entry after its success; `done` gets the write's result.
    void thenReplace(const std::optional<GoogleDriveItem>& clash, std::function<void(std::function<void(bool)>)> write,
                     std::function<void(bool)> done);
    void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) override;

    std::optional<int64_t> spaceAmount_;
    std::optional<int64_t> spaceUsed_;
    bool isAuthorized_ = false;
    std::optional<std::vector<GoogleDriveItem>> googleFileList_;
    std::vector<GoogleDriveItem> listedItems_;
    std::weak_ptr<BrowserSignInVC> signInScreen_;
    uint64_t listing_ = 0;
    uint64_t mailBatch_ = 0;
    bool askedToSignIn_ = false;
};

} // namespace morvelt
