#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace morvelt::bench {

// A kilobyte figure of this process's /proc/self/status ("VmRSS:", "VmHWM:"), or -1 when absent.
inline long statusKilobytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

} // namespace morvelt::bench
