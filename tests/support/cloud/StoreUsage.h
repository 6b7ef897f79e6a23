#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvelt::testing {

// The used figure of a fake service's quota as the service keeps it: the figure a test set, moved by
// what the store gained or lost since (uploads, copies and deletes show in the free space as they do
// on the services). The baseline is what the store held when the figure was set, or when it was first
// asked for, so files a test lays down beforehand leave the set figure as it is. Not thread-safe: the
// fakes call it under their own lock.
class StoreUsage {
public:
    explicit StoreUsage(std::string folder) : folder_(std::move(folder)) {}

    // A new figure was set: count from what the store holds now.
    void reset();
    // `setUsed` moved by the bytes gained since the baseline (saturating).
    int64_t used(int64_t setUsed);
    // The bytes of the regular files under `folder`.
    static uint64_t bytesIn(const std::string& folder);

private:
    std::string folder_;
    std::optional<uint64_t> baseline_;
};

} // namespace morvelt::testing
