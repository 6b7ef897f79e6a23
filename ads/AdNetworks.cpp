/*
 * Holds the process's one current provider in a function-local static, which setCurrent replaces
 * and current reads.
 */
#include "ads/AdNetworks.h"

#include "ads/StubAdNetworks.h"

namespace morvelt {

namespace {
std::shared_ptr<AdNetworks>& currentNetworks()
{
    static std::shared_ptr<AdNetworks> networks;
    return networks;
}
} // namespace

AdNetworks& AdNetworks::current()
{
    auto& networks = currentNetworks();
    if (!networks) networks = StubAdNetworks::create();
    return *networks;
}

void AdNetworks::setCurrent(std::shared_ptr<AdNetworks> networks)
{
    currentNetworks() = std::move(networks);
}

} // namespace morvelt
