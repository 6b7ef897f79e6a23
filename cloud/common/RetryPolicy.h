#pragma once

#include <optional>
#include <string>

namespace morvelt {

// When a cloud call is sent again: only a 429 or a 503, at most twice, after the answer's
// "Retry-After" seconds (capped at 60) or else 1 s, then 2 s. Nothing else is retried.
struct RetryPolicy {
    static constexpr int maximumRetries = 2;
    static constexpr double maximumDelay = 60;

    // The delay before the next try, or none when the call ends with this answer. `retriesDone` counts
    // the retries already sent.
    static std::optional<double> delayBeforeRetry(int status, const std::optional<std::string>& retryAfter,
                                                  int retriesDone);
};

} // namespace morvelt
