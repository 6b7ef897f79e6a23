#pragma once

#include <cstdint>

namespace morvelt {

// Completes the end of a zip archive written by minizip, which saturates the classic end record's
// entry count at 0xFFFF and writes the Zip64 end record and its locator only for a directory placed
// past 4 GiB. Whenever a classic field cannot hold its value (an entry count of 0xFFFF or more, a
// directory size or offset of 0xFFFFFFFF or more) the Zip64 end record and locator are written
// before the classic end record, which then holds saturated values; the counts are set to `entries`.
// `fd` is the archive, open for reading and writing, ending with its end record (no comment).
// NO when the file does not end that way or cannot be written.
bool completeZipEndRecords(int fd, uint64_t entries);

} // namespace morvelt
