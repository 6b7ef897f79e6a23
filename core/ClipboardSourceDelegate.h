#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class FileObject;

// The side of a paste that owns the content (the photo browser and the cloud browsers). Both
// operations are optional; the defaults do nothing. Called on the main thread; answers go to the
// clipboard's destDelegate, on the main thread, when the work is done.
class ClipboardSourceDelegate {
public:
    // Put a local copy of the record into the cache folder, then answer the destination with
    // fileDidPasteToCache(file, path or absent). A folder record is answered at once with no path.
    virtual void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) { (void)file; }
    // Write the record's content at `newPath` (removing what is there first when `overWrite`), then
    // answer the destination with fileDidPasteToFolder(result). A folder record is answered NO at once.
    virtual void needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                                       bool overWrite)
    {
        (void)file, (void)newPath, (void)overWrite;
    }

    // A destination waiting for answers learns here that none will come: once this source is
    // destroyed, `block` runs on the main queue (after the answers the source queued before). Dropping
    // the answer first cancels it. Main thread.
    [[nodiscard]] std::shared_ptr<void> observeDestruction(std::function<void()> block);

protected:
    virtual ~ClipboardSourceDelegate();

private:
    std::vector<std::weak_ptr<std::function<void()>>> destructionObservers_;
};

} // namespace morvelt
