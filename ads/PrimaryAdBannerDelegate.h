#pragma once

#include <string>

namespace morvelt {

class PrimaryAdBannerView;

// What a primary ad network's banner tells its delegate. Every operation is optional; the defaults
// behave as a delegate that does not implement it (the slot is not served, no publisher key).
class PrimaryAdBannerDelegate {
public:
    // The network asks whether the delegate serves this slot itself; `requestCode` names the request.
    virtual bool adBannerShouldServeSlot(PrimaryAdBannerView&, int /*requestCode*/) { return false; }
    // The network hands the slot over to the delegate.
    virtual void adBannerDidHandOverSlot(PrimaryAdBannerView&) {}
    // The publisher key for a handed-over request.
    virtual std::string adBannerPublisherKey(PrimaryAdBannerView&) { return {}; }
    virtual void adBannerDidLoad(PrimaryAdBannerView&) {}
    virtual void adBannerDidFailToLoad(PrimaryAdBannerView&) {}

protected:
    ~PrimaryAdBannerDelegate() = default;
};

} // namespace morvelt
