#pragma once

#include "cloud/common/CloudFileVC.h"
#include "cloud/common/LocalCopy.h"
#include "cloud/dropbox/DropboxRestClient.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class DropboxSession;

// The file browser over the user's Dropbox: lists and manages files through its DropboxRestClient on
// the shared DropboxSession, takes the free space from the space usage, signs in through the system
// browser, and fetches local copies before a file is opened, saved, mailed or previewed. A source and a
// destination of pastes with every other store.
//
// Files are split by concern: DropboxVC.cpp (set-up, sign-in, listing),
// DropboxVCOperations.cpp (storage operations and pastes into Dropbox) and DropboxVCDownloads.cpp
// (local copies and the clipboard source side).
//
// Every request keeps its purpose and record, so answers in any order reach their own item, and the
// late answers of an abandoned mail reach nobody. Nothing is deleted before its replacement exists: an
// upload onto a listed file overwrites in place; a copy or move onto a listed item first moves the old
// one aside, and deletes it only after success (it goes back on failure). Main thread only.
class DropboxVC : public CloudFileVC, public DropboxRestClientDelegate {
public:
    // A browser showing `root` (the home list gives "/" named "Dropbox").
    static std::shared_ptr<DropboxVC> create(std::shared_ptr<FileObject> root, bool isMaster);

    void dropboxLinkNotification();
    // Also stops watching for a sign-in.
    void noConnection() override;
    // The request object, made on first use on the shared session.
    std::shared_ptr<DropboxRestClient> restClient();
    void customizeInterface() override;
    void clean();

    // Hooks
    std::optional<FileList> filesFromCurrentFolder() override;
    std::optional<int64_t> freeSpace() override;
    // The service compares names without case: "A.txt" is taken where "a.txt" is listed.
    bool isFileNameInCurrentFolder(const std::string& name) const override;
    FileSourceKind fileSource() override { return FileSourceKind::Dropbox; }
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

    // DropboxRestClientDelegate
    void restClientDidFinish(DropboxRestClient&, const DropboxRequest& request, const DropboxResult& result) override;
    void restClientDidFail(DropboxRestClient&, const DropboxRequest& request, const DropboxError& error) override;

    // State, for tests.
    const LocalCopy& localCopies() const;
    size_t requestsInFlight() const { return pending_.size(); }
    // The local copy of a remote record.
    std::string localCopyPath(const FileObject& file) const;

private:
    // What a request is for.
    enum class Purpose {
        Account,
        Listing,
        LocalCopy, // for open, save or preview
        Mail,
        ToCache,
        ToFolder,
        Remove,
        CreateFolder,
        NewFile,
        Rename,
        Paste,
        Aside,
        AsideEnd
    };
    struct Pending {
        Purpose purpose;
        std::shared_ptr<FileObject> file;
        std::weak_ptr<ClipboardDestinationDelegate> destination; // ToCache, ToFolder
        std::string aside; // a paste over an item moved aside: where it waits
        std::string target; // ... and where it goes back on failure
        std::function<void()> then; // Aside: the paste's own request; AsideEnd: its completion
        std::string staged; // NewFile: the staged bytes, removed at the end
        LocalCopyUse use = LocalCopyUse::Open; // LocalCopy
    };

    std::shared_ptr<DropboxVC> sharedDropboxVC() { return std::static_pointer_cast<DropboxVC>(sharedController()); }
    const char* webDomainSetting() const override;
    void viewDidLoadConnected() override;
    void track(uint64_t id, Pending pending) { pending_.emplace(id, std::move(pending)); }
    std::string pathInCurrentFolder(const std::string& name) const;
    void reportLater(bool ok, bool isPaste);
    void listingFailed(const DropboxError& error);
    // Starts the session's sign-in in the system browser and lists once it links; says "Need
    // authorization" when the sign-in cannot begin (no app key or authorize endpoint), and offers to try
    // again when the browser could not show the page.
    void signIn();
    // The paste of `file` to `target`; `over` says an item of that name is listed.
    void pasteToDB(const std::shared_ptr<FileObject>& file, const std::string& target, bool over);
    // Moves the listed item at `target` aside, then runs `work` (which tracks its own request).
    void moveAsideThen(const std::string& target, std::function<void(const std::string& aside)> work);
    void pasteEnded(const Pending& pending, bool ok);
    void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) override;
    void downloadFinished(const Pending& pending, const std::string& localPath);
    void downloadFailed(const Pending& pending);
    void abandonMail();
    void dropCopy(const std::string& remotePath) const;

    // The browser's flags, as the completion table names them; every answer is dispatched by the
    // purpose its request recorded.
    int filesToLoadCount_ = 0;
    int filesArrived_ = 0;
    bool loadForOpen_ = false;
    bool loadForPreview_ = false;
    bool loadForSend_ = false;
    bool loadForSave_ = false;
    bool loadToCache_ = false;
    bool removeForOverwrite_ = false;
    bool uploadNewFile_ = false;
    bool moveForRename_ = false;
    std::shared_ptr<DropboxRestClient> restClient_;
    std::optional<std::vector<DropboxEntry>> loadedMetadata_;
    FileSet filesToSend_;
    std::optional<DropboxResult> accauntInfo_;

    std::map<uint64_t, Pending> pending_;
    std::map<const FileObject*, bool> pasteOverwrites_; // a paste from another store: over a listed file
    mutable std::optional<LocalCopy> localCopies_;
    uint64_t listing_ = 0; // the listing request in flight; older answers are dropped
    bool askedForSignIn_ = false; // a listing's refusal asked for a sign-in during this visit
};

} // namespace morvelt
