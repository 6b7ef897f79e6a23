#pragma once

#include <string>

namespace morvelt {

// The listener of a ZipArchive. Both operations are optional; called on the archive's thread.
class ZipArchiveDelegate {
public:
    // One of the problem texts: "Failed", "Error occurs", "Error occurs while getting file info",
    // "Failed to reading zip file".
    virtual void ErrorMessage(const std::string& text) { (void)text; }
    // YES replaces the existing file at `path`, NO skips the entry. Not implemented: replace.
    virtual bool OverWriteOperation(const std::string& path)
    {
        (void)path;
        return true;
    }

protected:
    virtual ~ZipArchiveDelegate() = default;
};

} // namespace morvelt
