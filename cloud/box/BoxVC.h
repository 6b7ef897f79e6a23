#pragma once

#include "cloud/box/BoxAnswers.h"
#include "cloud/box/BoxRequests.h"
#include "cloud/common/FreeSpace.h"
#include "cloud/common/BrowserSignInVC.h"
#include "cloud/common/CloudFileVC.h"
#include "cloud/common/LocalCopy.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class BoxClient;

// The file browser over the user's Box account: signs in through the browser sign-in screen, takes the
// free space from the 1.0 account information, then lists the current folder (by identifier) through
// the Box client, and performs every storage operation through it. Local copies are fetched before a
// file is opened, saved to the photo library, mailed or previewed. A source and a destination of
// pastes with every other store.
//
// Files by concern: BoxVC.cpp (set-up, sign-in, listing), BoxVCOperations.cpp
// (storage operations and pastes into Box), BoxVCDownloads.cpp (local copies and the clipboard source
// side).
//
// Nothing is deleted before its replacement exists: an overwrite uploads a new version of a listed
// file; otherwise the old entry is renamed aside, removed after success and renamed back on failure.
// Copies and moves report their real result. A sign-in that is refused after a refresh is dropped and
// the sign-in screen shows once. Main thread only.
class BoxVC : public CloudFileVC, public BrowserSignInVCDelegate {
public:
    // A browser showing `root` (the home list gives the folder "0" named "Box").
    static std::shared_ptr<BoxVC> create(std::shared_ptr<FileObject> root, bool isMaster);

    static BoxItemType typeOf(const FileObject& file);
    static const char* typeName(const FileObject& file) { return boxTypeName(typeOf(file)); }
    void customizeInterface() override;
    void getFreeSpace();
    // Presents the sign-in screen on the window's root screen.
    void presentSignIn();

    // BrowserSignInVCDelegate
    void browserSignInVCDidFinish(BrowserSignInVC& screen, int result) override;

    // Hooks
    std::optional<FileList> filesFromCurrentFolder() override;
    std::optional<int64_t> freeSpace() override { return FreeSpace::fromQuota(spaceAmount_, spaceUsed_); }
    FileSourceKind fileSource() override { return FileSourceKind::Box; }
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

    // The local copy of a remote file, kept per Box id: <cache>/box/<id>/<displayName>; none without an
    // identifier.
    std::optional<std::string> localCopyPath(const FileObject& file) const;

    // State, for tests.
    std::optional<int64_t> spaceAmount() const { return spaceAmount_; }
    std::optional<int64_t> spaceUsed() const { return spaceUsed_; }
    std::shared_ptr<BrowserSignInVC> signInScreen() const { return signInScreen_.lock(); }

private:
    std::shared_ptr<BoxVC> sharedBoxVC() { return std::static_pointer_cast<BoxVC>(sharedController()); }
    std::shared_ptr<BoxClient> client() const;
    std::string currentFolderID() const;
    const char* webDomainSetting() const override;
    void viewDidLoadConnected() override;
    void listingArrived(uint64_t listing, const std::optional<std::vector<BoxEntry>>& entries);
    // The sign-in was dropped while listing: the sign-in screen shows once per visit.
    void signInLost();
    void report(bool ok, bool isPaste);

    // Pastes (BoxVCOperations.cpp).
    void pasteToBox(const std::shared_ptr<FileObject>& file, const std::string& name,
                    const std::optional<BoxEntry>& clash);
    void uploadPaste(const std::string& localPath, const std::string& name, const std::optional<BoxEntry>& clash);
    // Runs `write` with the clashing entry out of the way: a renamed-aside entry is removed after
    // success and renamed back on failure. Ends the paste.
    void replacing(const std::optional<BoxEntry>& clash, std::function<void(std::function<void(bool)>)> write);
    std::optional<BoxEntry> listedEntry(const std::string& name, bool& several) const;

    // Local copies (BoxVCDownloads.cpp).
    void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) override;
    bool prepareCopyFolder(const std::string& copyPath) const;
    std::optional<LocalCopy> localCopies() const;

    std::optional<int64_t> spaceAmount_;
    std::optional<int64_t> spaceUsed_;
    std::optional<std::vector<BoxEntry>> loadedBoxFolder_;
    std::vector<BoxEntry> listedEntries_; // of the listing on screen, with their types
    std::weak_ptr<BrowserSignInVC> signInScreen_;
    uint64_t listing_ = 0;
    uint64_t mailBatch_ = 0;
    bool askedToSignIn_ = false;
};

} // namespace morvelt
