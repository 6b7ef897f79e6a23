/*
 * The clipboard's mutators: copyFiles and cutFiles both go through take, which replaces mode,
 * store, files and source folder together and then posts the change notification; clear empties
 * only the files.
 */
#include "core/ClipboardManager.h"

#include "platform/foundation/NotificationCenter.h"

namespace morvelt {

ClipboardManager& ClipboardManager::sharedManager()
{
    // Made with new and never deleted, so the reference stays valid even during static destruction
    // at exit.
    static auto* manager = new ClipboardManager;
    return *manager;
}

void ClipboardManager::take(const FileSet& files, ClipboardMode mode, FileSourceKind source,
                            std::shared_ptr<FileObject> sourceFolder)
{
    mode_ = mode;
    source_ = source;
    files_ = files;
    sourceFolder_ = std::move(sourceFolder);
    // Posted only after every field is set, so observers read a consistent clipboard.
    NotificationCenter::defaultCenter().post(CLIPBOARD_CHANGE_NOTIFICATION);
}

void ClipboardManager::copyFiles(const FileSet& files, FileSourceKind source, std::shared_ptr<FileObject> sourceFolder)
{
    take(files, ClipboardMode::Copy, source, std::move(sourceFolder));
}

void ClipboardManager::cutFiles(const FileSet& files, FileSourceKind source, std::shared_ptr<FileObject> sourceFolder)
{
    take(files, ClipboardMode::Cut, source, std::move(sourceFolder));
}

void ClipboardManager::clear()
{
    files_.clear();
    NotificationCenter::defaultCenter().post(CLIPBOARD_CHANGE_NOTIFICATION);
}

// Assigning a fresh default object also drops both delegates and userInfo, which clear keeps.
void ClipboardManager::resetForTesting()
{
    *this = ClipboardManager();
}

} // namespace morvelt
