#pragma once

#include "ads/AdNetworks.h"
#include "ads/StubPrimaryAdBannerView.h"
#include "ads/StubSecondaryAdBannerView.h"

#include <memory>
#include <vector>

namespace morvelt {

// The provider the application uses: stand-in banners that open no socket, file or process. New
// primary banners take the answer, delay and request code set here. The banners made are remembered
// weakly, so a test can reach them and nothing is kept alive by the record.
class StubAdNetworks final : public AdNetworks {
public:
    static std::shared_ptr<StubAdNetworks> create() { return std::make_shared<StubAdNetworks>(); }

    void setAnswer(StubAdAnswer answer) { answer_ = answer; }
    void setAnswerDelay(double seconds) { answerDelay_ = seconds; }
    void setRequestCode(int code) { requestCode_ = code; }

    // The banners made so far that still exist, oldest first.
    std::vector<std::shared_ptr<StubPrimaryAdBannerView>> phoneBanners() const { return alive(phoneBanners_); }
    std::vector<std::shared_ptr<StubPrimaryAdBannerView>> tabletBanners() const { return alive(tabletBanners_); }
    std::vector<std::shared_ptr<StubSecondaryAdBannerView>> secondaryBanners() const
    {
        return alive(secondaryBanners_);
    }
    size_t secondaryBannersMade() const { return secondaryBanners_.size(); }

    // AdNetworks
    std::shared_ptr<PrimaryAdBannerView> makePhoneBanner() override;
    std::shared_ptr<PrimaryAdBannerView> makeTabletBanner() override;
    std::shared_ptr<SecondaryAdBannerView> makeSecondaryBanner(Size size) override;

private:
    std::shared_ptr<StubPrimaryAdBannerView> makePrimary(Size size);
    template<typename T>
    static std::vector<std::shared_ptr<T>> alive(const std::vector<std::weak_ptr<T>>& made)
    {
        std::vector<std::shared_ptr<T>> result;
        for (auto& weak : made)
            if (auto banner = weak.lock()) result.push_back(banner);
        return result;
    }

    StubAdAnswer answer_ = StubAdAnswer::Fail; // no ad can be fetched
    double answerDelay_ = StubPrimaryAdBannerView::defaultAnswerDelay;
    int requestCode_ = 0;
    std::vector<std::weak_ptr<StubPrimaryAdBannerView>> phoneBanners_;
    std::vector<std::weak_ptr<StubPrimaryAdBannerView>> tabletBanners_;
    std::vector<std::weak_ptr<StubSecondaryAdBannerView>> secondaryBanners_;
};

} // namespace morvelt
