// Pictures of the banners on screen, for a person to look at (build/ads/snapshots/).
#include "ads/tests/AdsTestSupport.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/Label.h"
#include "tests/support/screens/ScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

DriverOptions landscape(DriverOptions options)
{
    options.orientation = Orientation::LandscapeLeft;
    options.statusBarHidden = true; // the root view then fills the screen the frames are made for
    return options;
}

// A screen for the banners to lie over: a light page with a line of text.
void furnishRoot(AdsEnvironment& env)
{
    auto view = env.root->view();
    view->setBackgroundColor(Color::white(0.95));
    auto label = Label::create({20, 6, view->bounds().width() - 40, 30});
    label->setBackgroundColor(Color::clear());
    label->setText("Some screen of the application");
    view->addSubview(label);
}

// Attaches, lets the first request load, and shows the banners.
void attachAndLoad(AdsEnvironment& env)
{
    furnishRoot(env);
    env.networks->setAnswer(StubAdAnswer::Load);
    QVadsViewController::loadAdsInRootControllerIfNeeded(env.root);
    env.driver.advance(QVadsViewController::showDelay + StubPrimaryAdBannerView::defaultAnswerDelay);
    QVadsViewController::showAdsClass();
    env.driver.layout();
}

// Writes the snapshot `name` and checks that it shows the banner over most of its frame.
void writeSnapshot(AdsEnvironment& env, const std::string& name, View& banner)
{
    auto picture = snapshotPicture(env.driver, name);
    ASSERT_TRUE(picture) << name;
    EXPECT_GT(shownShare(env.driver, banner, *picture), 0.5) << name << ": the banner shows";
}

TEST(QVadsSnapshot, PadLandscapeWithTheTabletBanner)
{
    AdsEnvironment env(landscape(Driver::pad()));
    attachAndLoad(env);
    EXPECT_EQ((Rect{148, 678, 728, 90}), env.driver.frameInWindow(*env.tabletBanner()));
    EXPECT_TRUE(env.driver.isOnScreen(*env.tabletBanner()));
    EXPECT_FALSE(env.driver.isOnScreen(*env.phoneBanner()));
    writeSnapshot(env, "ads-pad-landscape-tablet-banner.png", *env.tabletBanner());
}

TEST(QVadsSnapshot, PhoneLandscapeWithThePhoneBannerAndTheHouseAd)
{
    AdsEnvironment env(landscape(Driver::phone()));
    attachAndLoad(env);
    env.root->view()->addSubview(env.ads()->view());
    env.driver.layout();
    EXPECT_EQ((Rect{80, 270, 320, 50}), env.driver.frameInWindow(*env.phoneBanner()));
    EXPECT_TRUE(env.driver.isOnScreen(*env.driver.findByText("Learn more")));
    writeSnapshot(env, "ads-phone-landscape-banner-house-ad.png", *env.phoneBanner());
}

TEST(QVadsSnapshot, PhoneLandscapeAfterAHandOver)
{
    AdsEnvironment env(landscape(Driver::phone()));
    attachAndLoad(env);
    env.phoneBanner()->setAnswer(StubAdAnswer::HandOver);
    env.ads()->showAds();
    env.driver.advance(StubPrimaryAdBannerView::defaultAnswerDelay);
    auto secondary = env.secondaryBanner();
    ASSERT_NE(nullptr, secondary);
    EXPECT_EQ((Rect{80, 270, 320, 50}), env.driver.frameInWindow(*secondary));
    EXPECT_TRUE(env.driver.isOnScreen(*secondary));
    writeSnapshot(env, "ads-phone-landscape-after-hand-over.png", *secondary);
}

} // namespace
