#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace morvelt {

// A problem met while extracting a zip archive, as ZipArchive reports it to its listener. The kind is
// what a listener acts on; text() is the line written to the log.
struct ZipError {
    enum class Kind {
        NoFirstEntry, // the archive's first entry cannot be reached
        EntryUnopenable, // an entry's local header is missing or damaged
        EntryUndescribable, // an entry's central directory record cannot be read
        DataUnreadable, // an entry's data failed to read: a wrong or missing password, or damaged data
        UnsupportedMethod, // an entry is compressed or encrypted in a way this reader does not know
        DirectoryDamaged, // the central directory ends before the entries its end record counts
    };

    ZipError(Kind kind, std::string entryName = {}, uint16_t method = 0) :
        kind(kind),
        entryName(std::move(entryName)),
        method(method)
    {
    }

    Kind kind;
    std::string entryName; // the entry concerned, when there is one
    uint16_t method; // UnsupportedMethod: the entry's compression method (99: AES encryption)

    std::string text() const;
    // "bzip2", "AES encryption"...; "method N" for one without a name here.
    static std::string methodName(uint16_t method);
};

} // namespace morvelt
