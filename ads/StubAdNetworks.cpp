#include "ads/StubAdNetworks.h"

namespace morvelt {

std::shared_ptr<StubPrimaryAdBannerView> StubAdNetworks::makePrimary(Size size)
{
    auto banner = StubPrimaryAdBannerView::create(size);
    // The settings are copied at creation, so changing the provider later does not reach banners
    // already made.
    banner->setAnswer(answer_);
    banner->setAnswerDelay(answerDelay_);
    banner->setRequestCode(requestCode_);
    return banner;
}

std::shared_ptr<PrimaryAdBannerView> StubAdNetworks::makePhoneBanner()
{
    auto banner = makePrimary(PrimaryAdBannerView::phoneSize);
    phoneBanners_.push_back(banner);
    return banner;
}

std::shared_ptr<PrimaryAdBannerView> StubAdNetworks::makeTabletBanner()
{
    auto banner = makePrimary(PrimaryAdBannerView::tabletSize);
    tabletBanners_.push_back(banner);
    return banner;
}

std::shared_ptr<SecondaryAdBannerView> StubAdNetworks::makeSecondaryBanner(Size size)
{
    auto banner = StubSecondaryAdBannerView::create(size);
    // The record is weak, so secondaryBannersMade counts every banner ever made, including
    // released ones.
    secondaryBanners_.push_back(banner);
    return banner;
}

} // namespace morvelt
