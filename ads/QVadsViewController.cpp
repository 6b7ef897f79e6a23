/*
 * Runs the shared ad controller, a lazily made singleton behind a lock. It attaches to a window or
 * root controller, schedules the first ad request and moves the primary banners between shown and
 * hidden frames. Load results come back through the delegate methods. These heed only the idiom's
 * banner, put it in the root view once, and hand a slot to a fresh secondary banner when the
 * primary network gives it up. Hiding takes two delayed steps: hideAds schedules hideAdsFor, and
 * the animation that hideAdsFor starts ends in retOldFrame.
 */
#include "ads/QVadsViewController.h"

#include "ads/AdNetworks.h"
#include "ads/HouseAdView.h"
#include "ads/PrimaryAdBannerView.h"
#include "ads/SecondaryAdBannerView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <mutex>
#include <sstream>

namespace morvelt {

namespace {

constexpr const char* logName = "QVadsViewController";

// The lock guards only sharedInstance, because sharedQVadsViewController may be called from any
// thread.
std::mutex sharedMutex;
std::shared_ptr<QVadsViewController> sharedInstance; // guarded by sharedMutex
// Process-wide, main thread only.
bool shownFlag = false;
bool loadedFlag = false;

bool isPad()
{
    return Device::current().isPad();
}

Rect secondaryFrame(bool shown)
{
    // The frame is chosen from the device at call time, not from which banner exists.
    if (isPad()) return shown ? QVadsViewController::tabletShownFrame : QVadsViewController::tabletHiddenFrame;
    return shown ? QVadsViewController::phoneShownFrame : QVadsViewController::phoneHiddenFrame;
}

std::string adUnitID()
{
    return Settings::current()->string(setting::AdUnitID);
}

} // namespace

std::shared_ptr<QVadsViewController> QVadsViewController::sharedQVadsViewController()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance) sharedInstance = std::make_shared<QVadsViewController>();
    return sharedInstance;
}

void QVadsViewController::resetSharedForTesting()
{
    {
        // Dropping the pointer lets the old instance die once no one else holds it; delayed blocks
        // hold it weakly, so they then do nothing.
        std::lock_guard lock(sharedMutex);
        sharedInstance.reset();
    }
    shownFlag = false;
    loadedFlag = false;
}

bool QVadsViewController::isShown()
{
    return shownFlag;
}

bool QVadsViewController::isLoaded()
{
    return loadedFlag;
}

void QVadsViewController::loadAdsInWindowIfNeeded(const std::shared_ptr<View>& view)
{
    sharedQVadsViewController()->setAppWindow(view);
}

void QVadsViewController::loadAdsInRootControllerIfNeeded(const std::shared_ptr<ViewController>& controller)
{
    auto self = sharedQVadsViewController();
    // A null controller empties both weak pointers, so later placing finds no window and no root.
    self->setAppWindow(controller ? controller->view() : nullptr);
    self->setRootController(controller);
    std::weak_ptr<QVadsViewController> weak = self;
    // The weak capture means a reset within the 2.0 s delay cancels the first request.
    RunLoop::main().performAfterDelay(showDelay, [weak] {
        if (auto controller = weak.lock()) controller->showAds();
    });
}

void QVadsViewController::showAds()
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // An absent key counts as false, so ads are on by default.
    if (defaults.boolForKey(doNotAllowAdsKey).value_or(false)) return;
    const int64_t n = defaults.integerForKey(searchsCounterKey).value_or(0);
    std::ostringstream frame;
    // view() loads the view when needed, and loadView makes the banners, so the request below has
    // a banner to ask.
    frame << view()->frame();
    Log::line(logName, frame.str());
    if (auto banner = idiomBanner()) banner->requestAd();
    // An absent counter counts as 0, so the first showAds stores 1.
    defaults.setInteger(static_cast<uint32_t>(n + 1), searchsCounterKey);
}

void QVadsViewController::placeBanners(bool shown)
{
    // Only frames change here; no banner is added to or removed from a superview.
    if (adView_) adView_->setFrame(shown ? phoneShownFrame : phoneHiddenFrame);
    if (adView_iPad_) adView_iPad_->setFrame(shown ? tabletShownFrame : tabletHiddenFrame);
    if (adView2_) adView2_->setFrame(secondaryFrame(shown));
}

void QVadsViewController::showAdsClass()
{
    // Being static, it always acts on the shared instance.
    shownFlag = true;
    sharedQVadsViewController()->placeBanners(true);
}

void QVadsViewController::hideAds()
{
    std::weak_ptr<QVadsViewController> weak = sharedQVadsViewController();
    // The weak capture means a reset within the 2.5 s delay cancels the hide.
    RunLoop::main().performAfterDelay(hideDelay, [weak] {
        if (auto controller = weak.lock()) controller->hideAdsFor();
    });
}

void QVadsViewController::hideAdsFor()
{
    // The stop callback holds this controller weakly, so a controller that is gone before the 0.8
    // s end does no cleanup.
    std::weak_ptr<QVadsViewController> weak = std::static_pointer_cast<QVadsViewController>(sharedController());
    Animation::beginAnimations(hideAnimationName);
    Animation::setAnimationDuration(hideAnimationDuration);
    Animation::setAnimationDidStop([weak](const std::string&, bool) {
        if (auto self = weak.lock()) self->retOldFrame();
    });
    placeBanners(false);
    Animation::commitAnimations();
    // The flag clears before the animation ends, so isShown() is already false during the slide.
    shownFlag = false;
}

void QVadsViewController::retOldFrame()
{
    // The isViewLoaded check keeps view() from loading a view just to remove it.
    if (isViewLoaded()) view()->removeFromSuperview();
    if (auto window = appWindow()) window->setNeedsDisplay();
}

void QVadsViewController::slideOwnViewTo(double y)
{
    std::weak_ptr<QVadsViewController> weak = std::static_pointer_cast<QVadsViewController>(sharedController());
    Animation::beginAnimations(hideAnimationName);
    Animation::setAnimationDuration(hideAnimationDuration);
    Animation::setAnimationDidStop([weak](const std::string&, bool) {
        if (auto self = weak.lock()) self->retOldFrame();
    });
    // Only the y origin changes; the view keeps its x and size while it slides.
    Rect frame = view()->frame();
    frame.origin.y = y;
    view()->setFrame(frame);
    Animation::commitAnimations();
}

void QVadsViewController::clickCloseButton(Button&)
{
    // Without a loaded view there is nothing to slide, and calling view() below would load one.
    if (!isViewLoaded()) return;
    // Without a window to slide below, the view keeps its place and still leaves at the end.
    auto window = appWindow();
    // A window 320 high sends the view to y 325, five below its bottom edge.
    slideOwnViewTo(window ? window->frame().height() + 5 : view()->frame().y());
}

void QVadsViewController::clickPushADS(Button& sender)
{
    // The card closes first, so it leaves even when no page is configured.
    clickCloseButton(sender);
    const std::string url = Settings::current()->string(setting::HouseAdURL);
    if (url.empty()) {
        Log::line(logName, "No house-advertisement page is configured");
        return;
    }
    Application::shared().openURL(url);
}

void QVadsViewController::loadView()
{
    auto self = std::static_pointer_cast<QVadsViewController>(sharedController());
    auto houseAd = HouseAdView::create(isPad() ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);
    adsImageBackground_ = houseAd->backgroundImageView();
    houseAd->closeButton()->addTarget(self, &QVadsViewController::clickCloseButton, ControlEvent::TouchUpInside);
    houseAd->pushButton()->addTarget(self, &QVadsViewController::clickPushADS, ControlEvent::TouchUpInside);
    setView(houseAd);

    auto& networks = AdNetworks::current();
    adView_ = networks.makePhoneBanner();
    // Both banners are made and get this delegate whatever the idiom; isIdiomBanner filters out
    // the callbacks of the other one.
    adView_->setFrame(phoneShownFrame);
    adView_->setDelegate(self);
    adView_iPad_ = networks.makeTabletBanner();
    adView_iPad_->setFrame(tabletShownFrame);
    adView_iPad_->setDelegate(self);
}

std::shared_ptr<PrimaryAdBannerView> QVadsViewController::idiomBanner() const
{
    // Before loadView both members are null, so the result is null.
    return isPad() ? adView_iPad_ : adView_;
}

bool QVadsViewController::isIdiomBanner(const PrimaryAdBannerView& banner, const char* callback) const
{
    // The match is by address, so a banner replaced through setAdView no longer matches the old
    // one.
    if (&banner == idiomBanner().get()) return true;
    Log::line(logName, std::string(callback) + " from the other idiom's banner, ignored");
    return false;
}

// PrimaryAdBannerDelegate

bool QVadsViewController::adBannerShouldServeSlot(PrimaryAdBannerView&, int requestCode)
{
    Log::line(logName, "adBannerShouldServeSlot " + std::to_string(requestCode) + ": NO");
    // The answer is always NO, so a hand-over goes on to adBannerDidHandOverSlot.
    return false;
}

void QVadsViewController::adBannerDidHandOverSlot(PrimaryAdBannerView&)
{
    Log::line(logName, "adBannerDidHandOverSlot");
    // The banner is paused even when there is no root controller and no secondary banner gets
    // made.
    if (auto banner = idiomBanner()) banner->pauseAutoRefresh();
    auto root = rootController();
    if (!root) return;
    // Any earlier secondary banner is taken off screen before it is replaced, so repeated
    // hand-overs leave only one in the root view.
    if (adView2_) adView2_->removeFromSuperview();
    adView2_ = AdNetworks::current().makeSecondaryBanner(SecondaryAdBannerView::standardSize);
    adView2_->setRootViewController(root);
    adView2_->setAdUnitID(adUnitID());
    // The banner is placed by the current shown flag, so it sits where the primary banners sit.
    adView2_->setFrame(secondaryFrame(shownFlag));
    root->view()->addSubview(adView2_);
    adView2_->loadRequest();
}

std::string QVadsViewController::adBannerPublisherKey(PrimaryAdBannerView&)
{
    // The key is a credential: it is answered, never logged.
    Log::line(logName, "adBannerPublisherKey");
    return adUnitID();
}

void QVadsViewController::adBannerDidLoad(PrimaryAdBannerView& banner)
{
    if (!isIdiomBanner(banner, "adBannerDidLoad")) return;
    Log::line(logName, "adBannerDidLoad");
    // Once a banner is on screen, further loads change nothing.
    if (loadedFlag) return;
    // The flag is set only once the banner is on a screen, so that a load without a root controller
    // does not keep a later one from showing its banner.
    auto root = rootController();
    if (!root) return;
    root->view()->addSubview(idiomBanner());
    loadedFlag = true;
}

void QVadsViewController::adBannerDidFailToLoad(PrimaryAdBannerView& banner)
{
    if (!isIdiomBanner(banner, "adBannerDidFailToLoad")) return;
    Log::line(logName, "adBannerDidFailToLoad");
    // Both banners leave, whichever one was shown. The flag clears so that a later load adds the
    // idiom's banner again.
    if (adView_) adView_->removeFromSuperview();
    if (adView_iPad_) adView_iPad_->removeFromSuperview();
    loadedFlag = false;
}

} // namespace morvelt
