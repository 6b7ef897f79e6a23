#pragma once

#include <optional>
#include <string>

namespace morvelt {

// When a cloud call is sent again. Which answers a service retries is its own choice (every service
// retries a 429 or a 503; see CloudCall); the bound is the same for all: at most twice, after the
// answer's "Retry-After" seconds (capped at 60) or else 1 s, then 2 s.
struct RetryPolicy {
    static constexpr int maximumRetries = 2;
    static constexpr double maximumDelay = 60;

    // 429 or 503: the answers every service retries.
    static bool throttled(int status) { return status == 429 || status == 503; }

    // The delay before the next try of an answer the service retries, or none once the bound is
    // reached. `retriesDone` counts the retries already sent.
    static std::optional<double> delayBeforeRetry(const std::optional<std::string>& retryAfter, int retriesDone);
};

} // namespace morvelt
