#pragma once

#include <cstdint>
#include <optional>

namespace morvelt {

// An MS-DOS date and time (date in the high half, time in the low half, two-second steps), read as
// local time; none for a zero value or one that names no moment.
std::optional<int64_t> timeFromDosDateTime(uint32_t dosDateTime);

} // namespace morvelt
