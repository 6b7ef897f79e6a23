#include "core/DosTime.h"

#include <ctime>

namespace morvelt {

std::optional<int64_t> timeFromDosDateTime(uint32_t dosDateTime)
{
    if (dosDateTime == 0) return std::nullopt;
    // The zone is read once per process: mktime and localtime read it again on every call (a stat of
    // /etc/localtime per entry), localtime_r does not.
    static const bool zoneRead = (tzset(), true);
    (void)zoneRead;
    uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    struct tm fields {};
    fields.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    fields.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    fields.tm_mday = static_cast<int>(date & 0x1F);
    fields.tm_hour = static_cast<int>(time >> 11);
    fields.tm_min = static_cast<int>((time >> 5) & 0x3F);
    fields.tm_sec = static_cast<int>(time & 0x1F) * 2;
    // The fields read as universal time (out-of-range ones normalised as mktime does), then moved by
    // the zone's offset. The offset is taken at the first guess and again at the result: they differ
    // only next to a change of the clocks, where the second is the one in force.
    const time_t asUniversal = timegm(&fields);
    if (asUniversal == static_cast<time_t>(-1)) return std::nullopt;
    struct tm local {};
    if (!localtime_r(&asUniversal, &local)) return std::nullopt;
    time_t t = asUniversal - local.tm_gmtoff;
    if (!localtime_r(&t, &local)) return std::nullopt;
    t = asUniversal - local.tm_gmtoff;
    return static_cast<int64_t>(t);
}

} // namespace morvelt
