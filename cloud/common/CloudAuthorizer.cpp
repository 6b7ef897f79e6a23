#include "cloud/common/CloudAuthorizer.h"

#include <utility>

namespace morvelt {

void TokenRefresh::request(const Exchange& exchange, std::function<void(bool)> done)
{
    waiting_.push_back(std::move(done));
    if (waiting_.size() > 1) return; // joins the refresh in flight
    exchange([this](bool refreshed) {
        auto waiting = std::exchange(waiting_, {});
        for (auto& callback : waiting) callback(refreshed);
    });
}

} // namespace morvelt
