#include "core/DosTime.h"

#include <ctime>

namespace morvelt {

std::optional<int64_t> timeFromDosDateTime(uint32_t dosDateTime)
{
    if (dosDateTime == 0) return std::nullopt;
    uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    struct tm local {};
    local.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_hour = static_cast<int>(time >> 11);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(time & 0x1F) * 2;
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    if (t == static_cast<time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(t);
}

} // namespace morvelt
