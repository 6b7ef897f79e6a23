#pragma once

#include "browser/FileVC.h"

namespace morvelt {

// The file browser of the application's own folders (My Files, the inbox; XFolderVC for the XFolder):
// answers the browser's hooks with the local file system.
//
// The listing is read on globalQueue(High): the first ask answers "still loading" (the overlay shows
// "Loading"), and the records come back through mainQueue().async to a second reloadFiles that answers
// them. Only the newest listing asked for is shown: one that finishes after a newer was asked, or after
// the folder changed, is dropped; a browser gone meanwhile gets nothing. Every storage operation takes
// copies of what it needs (paths, names, the clipboard's mode) on the main thread, does its work on
// globalQueue(High), and reports exactly once through mainQueue().async; each block holds the browser
// until it has reported.
// A name from outside (typed, pasteName, a new name) becomes a path only as one safe component, and only
// a listed name is ever replaced: a name on disk that the listing does not hold is never replaced or
// merged into.
class FolderVC : public FileVC {
public:
    static std::shared_ptr<FolderVC> create(std::shared_ptr<FileObject> rootFolder, bool isMaster);

    void customizeInterface();

    // ViewController
    void viewDidLoad() override;

    // Hooks
    // The names in the folder in the file system's order, hidden names included; in My Files the
    // inbox, the XFolder and "BoxUsernameInfo.bin" are left out. Unreadable or gone: an empty list.
    // None while the folder is being read; reloadFiles is called again with the records.
    std::optional<FileList> filesFromCurrentFolder() override;
    // Free bytes of the file system holding Documents (0 when unknown).
    std::optional<int64_t> freeSpace() override;
    FileSourceKind fileSource() override { return FileSourceKind::LocalFolders; }
    bool canWorkWithArchives() override { return true; }
    // YES when nothing is left at the path (also when it was already gone). A link goes, never followed.
    void remove(const std::shared_ptr<FileObject>& file) override;
    void paste(const std::shared_ptr<FileObject>& file, bool overWrite) override;
    // Both claim the name on disk; when it is taken after all, the numbered rule goes on.
    void newFolder(const std::string& name) override;
    void newFile(const std::string& name, const std::string& content) override;
    // Never onto a taken name.
    void rename(const std::shared_ptr<FileObject>& file, const std::string& newName) override;
    // Listed names, and in My Files also the names the listing hides: they are taken for rename, new
    // file, new folder and paste (numbered, refused, or never overwritten).
    bool isFileNameInCurrentFolder(const std::string& name) const override;

    // The records of `folder` in the file system's order without the `hidden` names; isFolder follows
    // links. Unreadable: an empty list. Any thread.
    static FileList listFolder(const std::string& folder, const std::vector<std::string>& hidden);

    // ClipboardDestinationDelegate
    void fileDidPasteToFolder(bool success) override;

protected:
    std::shared_ptr<FolderVC> sharedFolderVC() { return std::static_pointer_cast<FolderVC>(sharedController()); }
    // The path of `name` in the current folder, or none (with a log line) when the name is not one safe
    // component.
    std::optional<std::string> pathInCurrentFolder(const std::string& name) const;
    // Runs `work` on globalQueue(High) and hands its answer to doneAction (or finishPaste) on the main
    // queue; the browser stays alive until then.
    void runThenReport(std::function<bool()> work, bool isPaste);
    void report(bool ok, bool isPaste);
    // The names the listing of the current folder hides: in My Files the inbox, the XFolder and the Box
    // user record; elsewhere none.
    std::vector<std::string> reservedNames() const;
    bool isReservedName(const std::string& name) const;

private:
    // Starts reading the current folder on a worker; its records come back as `readListing_`.
    void startListing();

    // A listing read on a worker for `folder`, waiting for the reloadFiles that shows it.
    struct ReadListing {
        std::shared_ptr<FileObject> folder;
        FileList files;
    };
    std::optional<ReadListing> readListing_;
    // The number of the newest listing asked for; an older one that comes back is dropped.
    uint64_t listingNumber_ = 0;
};

} // namespace morvelt
