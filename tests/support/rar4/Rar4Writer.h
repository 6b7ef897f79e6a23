#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// Writes archives in the RAR 1.5-4.x format for tests: every entry stored (method 0x30), a marker
// block, the main archive header, one file header per entry and the end block. The format is written
// from scratch because the installed archiver writes RAR 5.0 only.
class Rar4Writer {
public:
    struct Entry {
        // UTF-8 with "/" between components; stored with the format's "\" separator. A name that is
        // not plain ASCII also carries the format's Unicode name (flag 0x200).
        std::string name;
        std::string data;
        bool isFolder = false;
        // When non-zero the entry holds this many zero bytes instead of `data`; they are written as a
        // hole, so a test can make a multi-gigabyte entry without the disk space. 4 GiB and more
        // switches on the 64-bit size fields (flag 0x100) for this entry.
        uint64_t zeroSize = 0;
        // Marks the entry encrypted (flag 0x04) without encrypting anything: readers must ask for a
        // password before they hand out its data.
        bool encrypted = false;
        // Stores a data checksum that does not match the data.
        bool damaged = false;
        // When set, the name field exactly as stored, in place of the one made from `name`; the
        // Unicode flag (0x200) is then set only when `unicodeFlag` says so. For names as other tools
        // write them: bytes in a code page, UTF-8 under the Unicode flag, the compact encodings.
        std::optional<std::string> nameField = {};
        bool unicodeFlag = false;
    };

    // Writes the archive at `path`, replacing what is there.
    static Result<void> write(const std::string& path, const std::vector<Entry>& entries);
};

} // namespace morvelt
