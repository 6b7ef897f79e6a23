// Placing the banners, hiding them, and the house advertisement's two buttons.
#include "ads/tests/AdsTestSupport.h"

#include "ads/HouseAdView.h"
#include "ads/SecondaryAdBannerView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Loads the view and hands a slot over once, so that all three banners exist.
void makeEveryBanner(AdsEnvironment& env)
{
    // Attaching the root is what lets the answer place the banners.
    env.ads()->setRootController(env.root);
    env.idiomBanner()->setAnswer(StubAdAnswer::HandOver);
    // The idiom's banner is asked directly. Its hand-over answer after the default delay makes the
    // secondary banner.
    env.idiomBanner()->requestAd();
    env.driver.advance(StubPrimaryAdBannerView::defaultAnswerDelay);
    // An ASSERT in this void helper returns only from the helper, so the calling test goes on.
    ASSERT_NE(nullptr, env.secondaryBanner());
}

struct FrameCase {
    const char* banner;
    bool pad;
    Rect shown;
    Rect hidden;
};

// Maps a case's banner name to its accessor; any name other than the first two gets adView2.
std::shared_ptr<View> bannerNamed(const std::string& name)
{
    auto ads = AdsEnvironment::ads();
    if (name == "adView") return ads->adView();
    if (name == "adView_iPad") return ads->adView_iPad();
    return ads->adView2();
}

TEST(QVadsPlacement, ShownAndHiddenFramesByBannerAndIdiom)
{
    // adView and adView_iPad keep their own frames on both idioms. adView2 takes the phone frames
    // on the phone and the tablet frames on the pad. Each hidden frame is the shown one moved down
    // by the banner's height: 270 + 50 = 320, and 678 + 90 = 768.
    const FrameCase cases[] = {
        {"adView", false, {80, 270, 320, 50}, {80, 320, 320, 50}},
        {"adView_iPad", false, {148, 678, 728, 90}, {148, 768, 728, 90}},
        {"adView2", false, {80, 270, 320, 50}, {80, 320, 320, 50}},
        {"adView", true, {80, 270, 320, 50}, {80, 320, 320, 50}},
        {"adView_iPad", true, {148, 678, 728, 90}, {148, 768, 728, 90}},
        {"adView2", true, {148, 678, 728, 90}, {148, 768, 728, 90}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.banner) + (c.pad ? " on the iPad" : " on the iPhone"));
        // The frames do not follow the orientation.
        AdsEnvironment env(c.pad ? Driver::pad(Orientation::Portrait) : Driver::phone(Orientation::LandscapeLeft));
        makeEveryBanner(env);
        auto banner = bannerNamed(c.banner);

        QVadsViewController::showAdsClass();
        EXPECT_TRUE(QVadsViewController::isShown());
        EXPECT_EQ(c.shown, banner->frame());
        // Showing sets the frame without animation, so the model and presentation frames agree at
        // once.
        EXPECT_EQ(c.shown, banner->presentationFrame()) << "no animation";

        // hideAdsFor clears the shown flag and sets the model frame immediately. Only the
        // presentation frame moves, over 0.8 s.
        env.ads()->hideAdsFor();
        EXPECT_FALSE(QVadsViewController::isShown()) << "cleared at once";
        EXPECT_EQ(c.hidden, banner->frame());
        env.driver.advance(0.4);
        // At 0.4 s the visible frame is still between the shown and hidden frames.
        EXPECT_NE(c.hidden, banner->presentationFrame()) << "moving down";
        env.driver.advance(0.4);
        EXPECT_EQ(c.hidden, banner->presentationFrame());
    }
}

// hideAds waits 2.5 s and then moves all three banners to their hidden frames. It removes the
// controller's own view 0.8 s later, at 3.3 s, and leaves the banners where they are.
TEST(QVadsPlacement, HideAdsHidesAfterTwoAndAHalfSecondsAndRemovesTheViewAtTheEnd)
{
    AdsEnvironment env(Driver::pad(Orientation::LandscapeLeft));
    makeEveryBanner(env);
    auto own = env.ads()->view();
    env.root->view()->addSubview(own);
    QVadsViewController::showAdsClass();

    QVadsViewController::hideAds();
    // At 2.4 s nothing has moved yet and the shown flag is still set.
    env.driver.advance(2.4);
    EXPECT_EQ(QVadsViewController::tabletShownFrame, env.ads()->adView_iPad()->frame());
    EXPECT_TRUE(QVadsViewController::isShown());
    env.driver.advance(0.1); // 2.5 s
    EXPECT_EQ(QVadsViewController::tabletHiddenFrame, env.ads()->adView_iPad()->frame());
    EXPECT_EQ(QVadsViewController::phoneHiddenFrame, env.ads()->adView()->frame());
    EXPECT_EQ(QVadsViewController::tabletHiddenFrame, env.ads()->adView2()->frame());
    EXPECT_FALSE(QVadsViewController::isShown());
    env.driver.advance(0.7); // 3.2 s
    EXPECT_EQ(env.root->view(), own->superview());
    env.driver.advance(0.1); // 3.3 s
    EXPECT_EQ(nullptr, own->superview());
    EXPECT_EQ(env.root->view(), env.ads()->adView2()->superview()) << "only the own view leaves";
}

// The house advertisement on screen in the root view, the controller attached.
std::shared_ptr<HouseAdView> showHouseAd(AdsEnvironment& env)
{
    // Attaching the root makes the close button slide the view, unlike the unattached case in the
    // lifetime tests.
    QVadsViewController::loadAdsInRootControllerIfNeeded(env.root);
    auto houseAd = std::dynamic_pointer_cast<HouseAdView>(env.ads()->view());
    env.root->view()->addSubview(houseAd);
    // Layout runs so that the frame read as "before" is the laid-out one.
    env.driver.layout();
    return houseAd;
}

// With the controller attached, close moves the house ad 5 points below the bottom of the root
// view and keeps its x and size. It removes the view after 0.8 s and opens no page.
TEST(QVadsHouseAd, CloseSlidesTheViewBelowTheWindowThenRemovesIt)
{
    for (auto options : {Driver::phone(Orientation::LandscapeLeft), Driver::pad(Orientation::LandscapeRight)}) {
        AdsEnvironment env(options);
        auto houseAd = showHouseAd(env);
        const Rect before = houseAd->frame();
        env.driver.tap(*houseAd->closeButton());
        const Rect after = houseAd->frame();
        EXPECT_EQ(env.root->view()->frame().height() + 5, after.y());
        EXPECT_EQ(before.x(), after.x());
        EXPECT_EQ(before.size, after.size);
        // At 0.75 s the view is still in the root view; by 0.8 s it is gone.
        env.driver.advance(0.75);
        EXPECT_EQ(env.root->view(), houseAd->superview());
        env.driver.advance(0.05);
        EXPECT_EQ(nullptr, houseAd->superview());
        EXPECT_TRUE(env.opened.empty());
    }
}

// Push opens the configured page exactly as written, query included. It opens nothing when the
// setting is empty or unset, and in all three cases the house ad then closes.
TEST(QVadsHouseAd, PushOpensExactlyTheConfiguredPage)
{
    struct Case {
        std::optional<std::string> setting;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"https://house.example/page?from=ad&x=1", {"https://house.example/page?from=ad&x=1"}},
        {"", {}},
        {std::nullopt, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        AdsEnvironment env(Driver::phone(Orientation::LandscapeLeft));
        // The setting holds only for this case's body; the nullopt row covers the unset case.
        ScopedEnv page("MORVELT_SETTING_HOUSE_AD_URL", c.setting);
        auto houseAd = showHouseAd(env);
        env.driver.tap(*houseAd->pushButton());
        EXPECT_EQ(c.opened, env.opened);
        // Waiting one hide animation duration is enough for the view to be removed.
        env.driver.advance(QVadsViewController::hideAnimationDuration);
        EXPECT_EQ(nullptr, houseAd->superview()) << "closed either way";
    }
}

// The house ad holds the background image view as a subview and titles its push button "Learn
// more". The controller is the delegate of both primary banners.
TEST(QVadsHouseAd, TheViewHoldsTheBackgroundAndBothButtons)
{
    AdsEnvironment env(Driver::pad());
    auto houseAd = std::dynamic_pointer_cast<HouseAdView>(env.ads()->view());
    ASSERT_NE(nullptr, houseAd);
    EXPECT_EQ(houseAd->backgroundImageView(), env.ads()->adsImageBackground());
    EXPECT_EQ(houseAd, env.ads()->adsImageBackground()->superview());
    EXPECT_EQ("Learn more", houseAd->pushButton()->currentTitle());
    EXPECT_EQ(env.ads(), std::dynamic_pointer_cast<QVadsViewController>(env.ads()->adView()->delegate()));
    EXPECT_EQ(env.ads(), std::dynamic_pointer_cast<QVadsViewController>(env.ads()->adView_iPad()->delegate()));
}

} // namespace
