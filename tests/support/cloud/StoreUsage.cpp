/*
 * Computes a fake quota's used figure from the byte total of regular files under the store folder.
 * The total is measured against a baseline taken on reset or on the first call.
 */
#include "tests/support/cloud/StoreUsage.h"

#include <filesystem>
#include <limits>

namespace morvelt::testing {

namespace fs = std::filesystem;

void StoreUsage::reset()
{
    baseline_ = bytesIn(folder_);
}

int64_t StoreUsage::used(int64_t setUsed)
{
    const uint64_t now = bytesIn(folder_);
    if (!baseline_) baseline_ = now;
    constexpr int64_t most = std::numeric_limits<int64_t>::max(), least = std::numeric_limits<int64_t>::min();
    if (now >= *baseline_) {
        const uint64_t gained = now - *baseline_;
        // Saturates at INT64_MAX. For example, setUsed 100 with 50 bytes gained gives 150, but a
        // gain or sum past INT64_MAX gives INT64_MAX.
        return gained > uint64_t(most) || setUsed > most - int64_t(gained) ? most : setUsed + int64_t(gained);
    }
    const uint64_t lost = *baseline_ - now;
    return lost > uint64_t(most) || setUsed < least + int64_t(lost) ? least : setUsed - int64_t(lost);
}

uint64_t StoreUsage::bytesIn(const std::string& folder)
{
    uint64_t total = 0;
    std::error_code error;
    // An iteration error ends the walk with the bytes counted so far.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
    return total;
}

} // namespace morvelt::testing
