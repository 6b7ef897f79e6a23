#pragma once

#include "core/ExtractionTarget.h"

#include <atomic>
#include <string>

namespace morvelt {

// Reads RAR archives (the 1.5-4.x format and RAR 5.0) through the UnRAR library. No password is ever
// given to the library: encrypted entries (and archives with encrypted headers) cannot be read, and
// its requests for a password or for a volume that is not there are refused at once.
//
// Synchronous; call from one thread per run (the library's handles are not shared).
class RarExtractor {
public:
    // Extracts every entry below `targetFolder`, which is created with its missing intermediates when
    // nothing exists there. The archive may be any volume of a set: extraction starts at the set's
    // first volume and goes on through the next ones. Before any entry is written the block headers
    // of every volume are walked: a damaged header, a missing volume, or a last volume cut short
    // (RAR 5.0: no end-of-archive block) answers NO with nothing extracted. Then one pass extracts:
    // each file streams into a temporary file beside its target and replaces the target when the
    // entry is complete and its check value matched, so an existing file is never left half-written
    // and memory stays bounded.
    //
    // Answers NO when the archive does not open or is not whole, the library cannot deliver an entry
    // (encrypted, damaged, unsupported: the run stops there), or a file or folder cannot be created
    // or fully written (the run goes on with the next entry). Entries written so far stay; nothing is
    // removed.
    //
    // Names are resolved below the target: a leading "/" adds nothing, and an entry whose path climbs
    // out of the target through ".." is not written. No symbolic link met on the way is followed, so
    // nothing is ever written outside the target folder. Symbolic links are never made: such an entry
    // is skipped like such a name. A hard link or file copy entry becomes a copy of the file it names
    // when this run extracted that file; otherwise it is skipped too. Older versions of a file (RAR 5.0
    // entries carrying a version number) are skipped, as the archiver's own extraction does by default.
    //
    // A `stop` flag that turns true (a quit) stops the run between entries with NO.
    static bool extract(const std::string& archivePath, const std::string& targetFolder,
                        const std::atomic<bool>* stop = nullptr, TargetFolder folder = TargetFolder::MayExist);
};

} // namespace morvelt
