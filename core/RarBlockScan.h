#pragma once

#include <string>
#include <vector>

namespace morvelt {

// Walks the block headers of one RAR file (one volume of a set) directly, without the UnRAR library,
// to learn what the library does not say: whether the file ends where the format says it ends, and
// which RAR 5.0 entries are older versions of a file. Reads only the headers; data is seeked over.
struct RarBlockScan {
    enum class Ending {
        // The last block is whole and ends the archive: for RAR 5.0 the end-of-archive block, for
        // the 1.5-4.x format that block or, in an archive written without it, the end of the file
        // after a whole block.
        Complete,
        // An end-of-archive block says that another volume follows (for the 1.5-4.x format without
        // that block: the last entry goes on in the next volume).
        MoreVolumes,
        // The file stops inside a block, or (RAR 5.0) after a whole block but before the
        // end-of-archive block.
        CutShort,
        // A header's check value does not match it, or its sizes cannot be.
        Damaged,
        // Not read: no RAR signature, the pre-1.5 format, or encrypted headers.
        Unchecked,
    };

    Ending ending = Ending::Unchecked;
    // Whether later volumes are numbered "name.partN.rar" (else "name.rNN").
    bool newNumbering = false;
    // RAR 5.0 entries that carry a file version, under the name the library gives them: the
    // stored name, ";" and the version number.
    std::vector<std::string> versionedNames;

    static RarBlockScan of(const std::string& path);
};

} // namespace morvelt
