#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace morvelt {

// Names of new archives and extraction folders, claimed on disk so that an archive job never replaces
// or merges into anything: the first candidate is tried, and while a name is taken the numbered rule
// goes on ("a.zip", "a 1.zip", "a 2.zip"...). Any thread.
class ArchiveTarget {
public:
    // The first candidate for the folder that extracting `archiveName` makes: the name without its
    // extension. A stem that is not one safe component ("" from ".zip", "." from "..zip", "..")
    // starts at its first numbered name, so the folder is never the current folder or its parent.
    static std::string extractionFolderName(const std::string& archiveName);

    // Creates a new empty folder in `folder` named `first` or the next free numbered name (exclusive
    // mkdir); answers its path.
    static Result<std::string> claimFolder(const std::string& folder, const std::string& first);

    // Moves the finished file `finished` (on the same file system) into `folder` as `first` or the next
    // free numbered name, never replacing anything; answers the final path. On failure `finished` stays.
    static Result<std::string> claimByRenaming(const std::string& finished, const std::string& folder,
                                               const std::string& first);
};

} // namespace morvelt
