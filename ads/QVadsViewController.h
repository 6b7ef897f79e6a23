#pragma once

#include "ads/PrimaryAdBannerDelegate.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace morvelt {

class Button;
class ImageView;
class PrimaryAdBannerView;
class SecondaryAdBannerView;
class View;

// Lays advertising banners over a screen: asks the primary ad network for banners, shows and hides them
// at fixed places, hands a banner slot over to the secondary network when the primary one asks for
// that, counts the ad requests in the user defaults ("SearchsCounter") and obeys the switch
// "DoNotAllowADS". Its own view is a house advertisement with a close and an open action.
//
// One shared instance per process, never released. Only the banner of the device's idiom (tablet on
// the iPad, phone otherwise) is asked for ads, paused at a hand-over and listened to for load
// results. `appWindow` and `rootController` are held weakly: the controller keeps no screen alive,
// and an operation that finds them absent (not yet attached, or gone) places and adds nothing. The
// banners and the house-advertisement view exist once the view has loaded. Main thread only, except
// `sharedQVadsViewController`, which any thread may call.
class QVadsViewController : public ViewController, public PrimaryAdBannerDelegate {
public:
    // Frames in `rootController`'s view, whatever the orientation.
    static constexpr Rect phoneShownFrame{80, 270, 320, 50};
    static constexpr Rect phoneHiddenFrame{80, 320, 320, 50};
    static constexpr Rect tabletShownFrame{148, 678, 728, 90};
    static constexpr Rect tabletHiddenFrame{148, 768, 728, 90};
    static constexpr const char* hideAnimationName = "HideBANER";
    static constexpr double hideAnimationDuration = 0.8;
    static constexpr double showDelay = 2.0; // from attaching to the first request
    static constexpr double hideDelay = 2.5; // from hideAds to hideAdsFor
    static constexpr const char* doNotAllowAdsKey = "DoNotAllowADS";
    static constexpr const char* searchsCounterKey = "SearchsCounter";

    // Made once, under a lock, on first use.
    static std::shared_ptr<QVadsViewController> sharedQVadsViewController();
    // Forgets the shared instance and clears the process-wide flags (test set-up).
    static void resetSharedForTesting();

    // Attaching the shared instance: to a view, or to a controller whose view receives the banners;
    // the latter runs the instance's showAds() 2.0 s later on the main run loop.
    static void loadAdsInWindowIfNeeded(const std::shared_ptr<View>& view);
    static void loadAdsInRootControllerIfNeeded(const std::shared_ptr<ViewController>& controller);

    // Asks the idiom's banner for an ad and raises the counter, unless ads are switched off. Loads the
    // view (its frame is logged).
    void showAds();
    // Shown frames for every banner, at once; sets the process-wide "shown" flag.
    static void showAdsClass();
    // hideAdsFor() of the shared instance 2.5 s later.
    static void hideAds();
    // Hidden frames for every banner in the animation "HideBANER" (0.8 s), then retOldFrame(); the
    // "shown" flag is cleared at once.
    void hideAdsFor();
    // The end of a hide: the own view leaves its superview and appWindow is redrawn.
    void retOldFrame();
    // House advertisement: slides the own view below appWindow, then removes it; the push button
    // also opens the house-advertisement page (setting HouseAdURL; an empty one opens nothing).
    void clickCloseButton(Button& sender);
    void clickPushADS(Button& sender);

    static bool isShown();
    static bool isLoaded();

    std::shared_ptr<ImageView> adsImageBackground() const { return adsImageBackground_; }
    std::shared_ptr<View> appWindow() const { return appWindow_.lock(); }
    void setAppWindow(const std::shared_ptr<View>& view) { appWindow_ = view; }
    std::shared_ptr<ViewController> rootController() const { return rootController_.lock(); }
    void setRootController(const std::shared_ptr<ViewController>& controller) { rootController_ = controller; }
    std::shared_ptr<PrimaryAdBannerView> adView() const { return adView_; }
    void setAdView(std::shared_ptr<PrimaryAdBannerView> banner) { adView_ = std::move(banner); }
    std::shared_ptr<PrimaryAdBannerView> adView_iPad() const { return adView_iPad_; }
    void setAdView_iPad(std::shared_ptr<PrimaryAdBannerView> banner) { adView_iPad_ = std::move(banner); }
    std::shared_ptr<SecondaryAdBannerView> adView2() const { return adView2_; }
    void setAdView2(std::shared_ptr<SecondaryAdBannerView> banner) { adView2_ = std::move(banner); }

    // ViewController: the house-advertisement view and the two primary banners from the current
    // ad networks, with this controller as their delegate.
    void loadView() override;

    // PrimaryAdBannerDelegate
    bool adBannerShouldServeSlot(PrimaryAdBannerView& banner, int requestCode) override;
    void adBannerDidHandOverSlot(PrimaryAdBannerView& banner) override;
    std::string adBannerPublisherKey(PrimaryAdBannerView& banner) override;
    void adBannerDidLoad(PrimaryAdBannerView& banner) override;
    void adBannerDidFailToLoad(PrimaryAdBannerView& banner) override;

private:
    // The banner of the device's idiom (none before the view has loaded).
    std::shared_ptr<PrimaryAdBannerView> idiomBanner() const;
    bool isIdiomBanner(const PrimaryAdBannerView& banner, const char* callback) const;
    void placeBanners(bool shown);
    void slideOwnViewTo(double y);

    std::shared_ptr<ImageView> adsImageBackground_;
    std::weak_ptr<View> appWindow_;
    std::weak_ptr<ViewController> rootController_;
    std::shared_ptr<PrimaryAdBannerView> adView_;
    std::shared_ptr<PrimaryAdBannerView> adView_iPad_;
    std::shared_ptr<SecondaryAdBannerView> adView2_;
};

} // namespace morvelt
