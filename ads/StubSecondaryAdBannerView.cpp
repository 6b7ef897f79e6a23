#include "ads/StubSecondaryAdBannerView.h"

namespace morvelt {

std::shared_ptr<StubSecondaryAdBannerView> StubSecondaryAdBannerView::create(Size size)
{
    // FIXME: becomes make<StubSecondaryAdBannerView>(...) once View::make reaches protected constructors.
    std::shared_ptr<StubSecondaryAdBannerView> banner(new StubSecondaryAdBannerView({{0, 0}, size}));
    banner->didInit();
    return banner;
}

void StubSecondaryAdBannerView::didInit()
{
    SecondaryAdBannerView::didInit();
    setBackgroundColor(Color::white(0.45)); // a plain grey box, darker than the primary network's
}

} // namespace morvelt
