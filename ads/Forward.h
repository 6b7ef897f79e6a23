/*
 * Forward declarations of the ad types, so headers can name them without including their
 * definitions.
 */
#pragma once

namespace morvelt {
class AdNetworks;
class HouseAdView;
class PrimaryAdBannerDelegate;
class PrimaryAdBannerView;
class QVadsViewController;
class SecondaryAdBannerView;
class StubAdNetworks;
class StubPrimaryAdBannerView;
class StubSecondaryAdBannerView;
enum class StubAdAnswer;
} // namespace morvelt
