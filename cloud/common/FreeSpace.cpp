/*
 * Turns the server's reported figures into a free-space count that is never negative and never
 * overflows.
 */
#include "cloud/common/FreeSpace.h"

#include <limits>

namespace morvelt::FreeSpace {

std::optional<int64_t> fromQuota(std::optional<int64_t> total, std::optional<int64_t> used)
{
    if (!total || *total < 0) return std::nullopt;
    // Example: total 100 with used 150 gives 0, and with used -5 or none it gives 100.
    const int64_t consumed = used && *used > 0 ? *used : 0;
    // Both are at least 0 here, so the difference cannot overflow.
    return consumed >= *total ? 0 : *total - consumed;
}

std::optional<int64_t> fromAvailable(std::optional<int64_t> available)
{
    if (!available) return std::nullopt;
    return *available < 0 ? 0 : *available;
}

int64_t count(uint64_t value)
{
    constexpr auto largest = uint64_t(std::numeric_limits<int64_t>::max());
    // Example: 2^63 saturates to INT64_MAX.
    return value > largest ? std::numeric_limits<int64_t>::max() : int64_t(value);
}

} // namespace morvelt::FreeSpace
