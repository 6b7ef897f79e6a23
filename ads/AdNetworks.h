#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>

namespace morvelt {

class PrimaryAdBannerView;
class SecondaryAdBannerView;

// Makes the banners of the two ad networks. One provider is current per process: the stand-ins
// (StubAdNetworks) unless a test installs another. Main thread only.
class AdNetworks {
public:
    virtual ~AdNetworks() = default;

    // Primary banners of the phone (320 x 50) and tablet (728 x 90) sizes, at the origin.
    virtual std::shared_ptr<PrimaryAdBannerView> makePhoneBanner() = 0;
    virtual std::shared_ptr<PrimaryAdBannerView> makeTabletBanner() = 0;
    // A secondary banner of `size`, at the origin.
    virtual std::shared_ptr<SecondaryAdBannerView> makeSecondaryBanner(Size size) = 0;

    static AdNetworks& current();
    // Installs `networks` as the current provider; none goes back to a fresh set of stand-ins.
    static void setCurrent(std::shared_ptr<AdNetworks> networks);
};

} // namespace morvelt
