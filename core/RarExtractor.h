#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// Reads RAR archives (the 1.5-4.x format and RAR 5.0) through the UnRAR library. No password is ever
// given to the library: encrypted entries (and archives with encrypted headers) cannot be read, and
// the library's requests for a password or for the next volume are refused at once.
//
// Synchronous; call from one thread per run (the library's handles are not shared).
class RarExtractor {
public:
    struct Entry {
        std::string name; // UTF-8, "/" between components, as the archive names it
        bool isFolder = false;
        uint64_t size = 0; // unpacked size
        bool encrypted = false;
    };

    // The entries in archive order, with the names extraction uses; none when the archive does not
    // open or a header cannot be read.
    static std::optional<std::vector<Entry>> list(const std::string& archivePath);

    // Extracts every entry below `targetFolder`, which is created with its missing intermediates when
    // nothing exists there. The headers are walked once to list the archive (a header that cannot be
    // read answers NO before anything is written), then one pass extracts: each file streams into a
    // temporary file beside its target and replaces the target when the entry is complete and its
    // check value matched, so an existing file is never left half-written and memory stays bounded.
    //
    // Answers NO when the archive does not open, a header cannot be read, the library cannot deliver
    // an entry (encrypted, damaged, unsupported: the run stops there), or a file or
    // folder cannot be created or fully written (the run goes on with the next entry). Entries
    // written so far stay; nothing is removed.
    //
    // Names are resolved below the target: a leading "/" adds nothing, and an entry whose path climbs
    // out of the target through ".." is not written. No symbolic link met on the way is followed, so
    // nothing is ever written outside the target folder. Links are never made: a symbolic link entry
    // is skipped like such a name; a hard link or file copy entry counts as not written.
    static bool extract(const std::string& archivePath, const std::string& targetFolder);
};

} // namespace morvelt
