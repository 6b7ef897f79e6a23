#pragma once

#include "core/FileSet.h"
#include "core/FileSourceKind.h"

#include <any>
#include <memory>

namespace morvelt {

class ClipboardSourceDelegate;
class ClipboardDestinationDelegate;

// Posted (no sender, no userInfo) after every copy, cut and clear.
inline constexpr const char* CLIPBOARD_CHANGE_NOTIFICATION = "clipBoardChange";

// The application-wide clipboard: which records were copied or cut, from which store and folder, and
// which browser they came from. It copies nothing itself; the pasting browser does the work.
// Main thread only, no lock.
//
// Both delegates are owned: a browser that copied files and was then closed stays alive while the
// clipboard names it, so it can still answer a paste made later from another screen. Neither is ever
// cleared; the next copy, cut or destination replaces them.
class ClipboardManager {
public:
    // The one clipboard of the process, made on first use and never destroyed.
    static ClipboardManager& sharedManager();

    // Mode Copy (or Cut), the given store and folder, and a copy of `files` (later changes to the
    // caller's set do not reach the clipboard); then posts "clipBoardChange". userInfo and both
    // delegates stay as they were.
    void copyFiles(const FileSet& files, FileSourceKind source, std::shared_ptr<FileObject> sourceFolder);
    void cutFiles(const FileSet& files, FileSourceKind source, std::shared_ptr<FileObject> sourceFolder);
    // Empties `files` and posts "clipBoardChange"; every other value stays.
    void clear();
    bool isFree() const { return files_.empty(); }

    const FileSet& files() const { return files_; }
    void setFiles(FileSet files) { files_ = std::move(files); }
    ClipboardMode mode() const { return mode_; }
    void setMode(ClipboardMode mode) { mode_ = mode; }
    FileSourceKind source() const { return source_; }
    void setSource(FileSourceKind source) { source_ = source; }
    const std::shared_ptr<ClipboardDestinationDelegate>& destDelegate() const { return destDelegate_; }
    void setDestDelegate(std::shared_ptr<ClipboardDestinationDelegate> delegate)
    {
        destDelegate_ = std::move(delegate);
    }
    // Extra data of the source (the photo browser's selected photos); empty when absent.
    const std::any& userInfo() const { return userInfo_; }
    void setUserInfo(std::any userInfo) { userInfo_ = std::move(userInfo); }
    const std::shared_ptr<FileObject>& sourceFolder() const { return sourceFolder_; }
    void setSourceFolder(std::shared_ptr<FileObject> folder) { sourceFolder_ = std::move(folder); }
    const std::shared_ptr<ClipboardSourceDelegate>& sourceDelegate() const { return sourceDelegate_; }
    void setSourceDelegate(std::shared_ptr<ClipboardSourceDelegate> delegate) { sourceDelegate_ = std::move(delegate); }

    // Puts the shared clipboard back into its first state, without posting (test set-up).
    void resetForTesting();

private:
    ClipboardManager() = default;
    void take(const FileSet& files, ClipboardMode mode, FileSourceKind source,
              std::shared_ptr<FileObject> sourceFolder);

    FileSet files_;
    ClipboardMode mode_ = ClipboardMode::Copy;
    FileSourceKind source_ = FileSourceKind::LocalFolders;
    std::shared_ptr<ClipboardDestinationDelegate> destDelegate_;
    std::any userInfo_;
    std::shared_ptr<FileObject> sourceFolder_;
    std::shared_ptr<ClipboardSourceDelegate> sourceDelegate_;
};

} // namespace morvelt
