#pragma once

#include "ads/PrimaryAdBannerDelegate.h"

#include "platform/ui/View.h"

#include <memory>

namespace morvelt {

// A banner of the primary ad network: asked for an ad, it answers its delegate later on the main run
// loop (loaded, failed, or a slot handed over). The delegate is held weakly. Main thread only.
class PrimaryAdBannerView : public View {
public:
    static constexpr Size phoneSize{320, 50};
    static constexpr Size tabletSize{728, 90};

    virtual void requestAd() = 0;
    // Stops the banner from asking for new ads by itself.
    virtual void pauseAutoRefresh() = 0;

    std::shared_ptr<PrimaryAdBannerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PrimaryAdBannerDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    using View::View;

private:
    std::weak_ptr<PrimaryAdBannerDelegate> delegate_;
};

} // namespace morvelt
