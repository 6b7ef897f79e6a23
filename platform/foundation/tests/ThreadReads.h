#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace morvelt::testing {

// Bytes this thread has read so far (its rchar: every read, pread and readv counts).
inline uint64_t bytesReadByThisThread()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

} // namespace morvelt::testing
