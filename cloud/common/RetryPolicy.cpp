#include "cloud/common/RetryPolicy.h"

#include <algorithm>
#include <charconv>

namespace morvelt {

std::optional<double> RetryPolicy::delayBeforeRetry(const std::optional<std::string>& retryAfter, int retriesDone)
{
    if (retriesDone >= maximumRetries) return std::nullopt;
    if (retryAfter) {
        // Only the delay-seconds form; an HTTP date or garbage falls back to the plain steps.
        unsigned long seconds = 0;
        const char* begin = retryAfter->data();
        const char* end = begin + retryAfter->size();
        while (begin < end && *begin == ' ') ++begin;
        auto [rest, error] = std::from_chars(begin, end, seconds);
        if (error == std::errc() && rest != begin && (rest == end || *rest == ' '))
            return std::min<double>(double(seconds), maximumDelay);
    }
    return retriesDone == 0 ? 1.0 : 2.0;
}

} // namespace morvelt
