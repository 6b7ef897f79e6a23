#include "ads/StubSecondaryAdBannerView.h"

namespace morvelt {

std::shared_ptr<StubSecondaryAdBannerView> StubSecondaryAdBannerView::create(Size size)
{
    return make<StubSecondaryAdBannerView>(Rect{{0, 0}, size});
}

void StubSecondaryAdBannerView::didInit()
{
    SecondaryAdBannerView::didInit();
    setBackgroundColor(Color::white(0.45)); // a plain grey box, darker than the primary network's
}

} // namespace morvelt
