#pragma once

#include "core/ExtractionTarget.h"
#include "platform/foundation/Result.h"

#include <atomic>
#include <functional>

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

    // The archive commands' runs. Each works in a hidden temporary beside its final place, noted with
    // PendingTemporary: a quit turns `stop` true and the run removes what it made; what a crashed run
    // left is removed at the next launch. Only a complete run takes a name the user sees.
    using Stop = const std::atomic<bool>*;
    // Extracts with `extract` (which answers whether every entry was extracted) into a new hidden
    // folder, then gives that folder the name `first` or the next free numbered name in `folder`,
    // never replacing anything; answers its path. On any failure, or a stop, the hidden folder goes
    // with what it holds.
    static Result<std::string>
    extractThenName(const std::string& folder, const std::string& first,
                    const std::function<bool(const std::string& target, TargetFolder kind, Stop stop)>& extract);
    // Packs with `pack` (which answers whether the archive is complete) a new archive at a hidden
    // path, then names it `first` or the next free numbered name in `folder`; answers its path.
    static Result<std::string> packThenName(const std::string& folder, const std::string& first,
                                            const std::function<bool(const std::string& archive, Stop stop)>& pack);
};

} // namespace morvelt
