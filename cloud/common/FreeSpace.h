#pragma once

#include <cstdint>
#include <optional>

namespace morvelt {

// The free space a cloud browser shows, from the figures its server reported. A figure the server left
// out (or sent as a negative count, as some services do for "unlimited") is none; the free space is
// none when the total is none, never negative, and never overflows, whatever the server sent.
namespace FreeSpace {

// From a quota's total and used bytes: total less used, 0 when the used bytes reach the total.
std::optional<int64_t> fromQuota(std::optional<int64_t> total, std::optional<int64_t> used);
// From the free bytes reported as such (WebDAV's quota-available-bytes): 0 when the server sent a
// negative count.
std::optional<int64_t> fromAvailable(std::optional<int64_t> available);
// A count sent as unsigned, held as a signed 64-bit count: saturated at INT64_MAX.
int64_t count(uint64_t value);

} // namespace FreeSpace

} // namespace morvelt
