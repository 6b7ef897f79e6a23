/*
 * Maps each error kind to its log line and compression method numbers to readable names. Only
 * UnsupportedMethod's line names the entry, and it names the method through methodName.
 */
#include "core/ZipError.h"

namespace morvelt {

std::string ZipError::text() const
{
    switch (kind) {
    case Kind::NoFirstEntry: return "Failed";
    case Kind::EntryUnopenable: return "Error occurs";
    case Kind::EntryUndescribable: return "Error occurs while getting file info";
    case Kind::DataUnreadable: return "Failed to reading zip file";
    case Kind::UnsupportedMethod:
        return "Error occurs: " + entryName + " uses " + methodName(method) + ", which cannot be extracted";
    case Kind::DirectoryDamaged: return "Error occurs: the central directory is damaged";
    }
    // Reached only for a value outside the enumerators, such as a kind cast from an out-of-range
    // integer.
    return "Error occurs";
}

std::string ZipError::methodName(uint16_t method)
{
    switch (method) {
    case 1: return "shrinking";
    case 6: return "imploding";
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    // Numbers without a name fall back to their decimal form, e.g. 7 gives "method 7".
    default: return "method " + std::to_string(method);
    }
}

} // namespace morvelt
