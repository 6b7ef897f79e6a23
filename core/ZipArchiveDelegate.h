#pragma once

#include "core/ZipError.h"

#include <string>

namespace morvelt {

// The listener of a ZipArchive. Both operations are optional; called on the archive's thread.
class ZipArchiveDelegate {
public:
    // A problem met while extracting; several may come in one run ("Failed", then "Error occurs").
    virtual void ErrorMessage(const ZipError& error) { (void)error; }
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
