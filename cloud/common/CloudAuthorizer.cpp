/*
 * Joins callers to one refresh: the first starts the exchange, later ones wait for its outcome.
 */
#include "cloud/common/CloudAuthorizer.h"

#include <utility>

namespace morvelt {

void TokenRefresh::request(const Exchange& exchange, Done done)
{
    waiting_->push_back(std::move(done));
    if (waiting_->size() > 1) return; // joins the refresh in flight
    exchange([waiting = waiting_](RefreshOutcome outcome) {
        // Emptied before the callbacks run, so a caller asking again starts a new refresh.
        auto callers = std::exchange(*waiting, {});
        for (auto& callback : callers) callback(outcome);
    });
}

} // namespace morvelt
