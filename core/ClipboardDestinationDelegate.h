#pragma once

#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class FileObject;

// The browser that is pasting and waits for the source's answers. Both operations are optional;
// the defaults do nothing. Called on the main thread.
class ClipboardDestinationDelegate {
public:
    // The source put a copy of `file` at `path` in the cache folder; an absent path means it failed.
    virtual void fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path)
    {
        (void)file, (void)path;
    }
    // The source wrote (or failed to write) the record at the path it was given.
    virtual void fileDidPasteToFolder(bool success) { (void)success; }

protected:
    virtual ~ClipboardDestinationDelegate() = default;
};

} // namespace morvelt
