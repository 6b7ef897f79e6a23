// The library's views are made only through their create, which runs the second construction step.
#include "ads/HouseAdView.h"
#include "ads/StubPrimaryAdBannerView.h"
#include "ads/StubSecondaryAdBannerView.h"

#include <type_traits>

namespace morvelt {

static_assert(!std::is_constructible_v<StubPrimaryAdBannerView, Rect>);
static_assert(!std::is_constructible_v<StubSecondaryAdBannerView, Rect>);
static_assert(!std::is_constructible_v<HouseAdView, Rect, UserInterfaceIdiom>);

} // namespace morvelt
