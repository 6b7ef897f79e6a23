// A slot handed over by the primary network to the secondary one.
#include "ads/tests/AdsTestSupport.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// The slot's possible states when the hand-over answer arrives. Hiding means hideAdsFor was called
// and its animation is still running.
enum class BannerState { Shown, Hidden, Hiding };

// One table row gives the idiom, the banner state, and the frame the secondary banner must get.
struct HandOverCase {
    bool pad;
    BannerState state;
    Rect frame;
};

TEST(QVadsHandOver, ANewSecondaryBannerAtTheFrameOfTheIdiomAndTheShownFlag)
{
    // Shown rows expect the shown frame, while Hidden and Hiding rows expect the hidden one, which
    // sits one banner height lower. On the phone that is y 270 and then 270 + 50 = 320. On the pad
    // it is y 678 and then 678 + 90 = 768. Hiding lands at the hidden frame because hiding sets
    // the model frame at once.
    const HandOverCase cases[] = {
        {false, BannerState::Shown, {80, 270, 320, 50}},  {false, BannerState::Hidden, {80, 320, 320, 50}},
        {false, BannerState::Hiding, {80, 320, 320, 50}}, {true, BannerState::Shown, {148, 678, 728, 90}},
        {true, BannerState::Hidden, {148, 768, 728, 90}}, {true, BannerState::Hiding, {148, 768, 728, 90}},
    };
    for (auto& c : cases) {
        AdsEnvironment env(c.pad ? Driver::pad() : Driver::phone());
        SCOPED_TRACE(std::string(c.pad ? "iPad, " : "iPhone, ") +
                     (c.state == BannerState::Shown        ? "shown"
                          : c.state == BannerState::Hidden ? "hidden"
                                                           : "during a hide"));
        // Every primary banner answers with a hand-over carrying request code 7, which the
        // serve-slot log line below quotes.
        env.networks->setAnswer(StubAdAnswer::HandOver);
        env.networks->setRequestCode(7);
        env.ads()->setRootController(env.root);
        auto banner = env.idiomBanner();
        // Hidden cases never call showAdsClass, so the shown flag stays cleared when the answer
        // comes.
        if (c.state != BannerState::Hidden) QVadsViewController::showAdsClass();
        if (c.state == BannerState::Hiding) env.ads()->hideAdsFor(); // 0.8 s, longer than the answer's 0.5 s

        env.ads()->showAds();
        // Advancing by the default delay delivers the hand-over answer.
        env.driver.advance(StubPrimaryAdBannerView::defaultAnswerDelay);

        auto secondaries = env.networks->secondaryBanners();
        ASSERT_EQ(1u, secondaries.size());
        auto secondary = secondaries.front();
        EXPECT_EQ(secondary, env.ads()->adView2());
        // The secondary banner is made at the phone size on both idioms. Only its frame, taken
        // from the case, differs on the pad.
        EXPECT_EQ((Size{320, 50}), secondary->madeSize());
        EXPECT_EQ(env.root, secondary->rootViewController());
        EXPECT_EQ(testAdUnitID, secondary->adUnitID());
        EXPECT_EQ(c.frame, secondary->frame());
        EXPECT_EQ(1u, env.timesInRootView(secondary));
        EXPECT_EQ(1, secondary->loadRequestCount());
        // The hand-over pauses auto refresh only on the idiom's banner, never on the other
        // idiom's.
        EXPECT_EQ(1, banner->pauseCount()) << "the idiom's banner stops refreshing";
        EXPECT_EQ(0, env.otherBanner()->pauseCount());
        // The controller answered NO exactly once to the serve-slot question and gave the ad unit
        // id as the publisher key.
        EXPECT_EQ(std::vector<bool>{false}, banner->serveSlotAnswers());
        EXPECT_EQ(std::vector<std::string>{testAdUnitID}, banner->publisherKeys());
        EXPECT_TRUE(env.logged("QVadsViewController: adBannerShouldServeSlot 7: NO"));
        EXPECT_TRUE(env.logged("QVadsViewController: adBannerDidHandOverSlot"));
        EXPECT_TRUE(env.logged("QVadsViewController: adBannerPublisherKey"));
        // The publisher-key call is logged, but the key it returns appears in no log line.
        for (auto& line : env.log) EXPECT_EQ(std::string::npos, line.find(testAdUnitID)) << "the key is never logged";
    }
}

// A second hand-over makes a new secondary banner and takes the first one out of its superview. It
// pauses the idiom's banner again, so the pause count reaches 2.
TEST(QVadsHandOver, ASecondHandOverReplacesTheFirstSecondaryBanner)
{
    for (auto options : {Driver::phone(), Driver::pad()}) {
        AdsEnvironment env(options);
        SCOPED_TRACE(env.isPad() ? "iPad" : "iPhone");
        env.networks->setAnswer(StubAdAnswer::HandOver);
        env.ads()->setRootController(env.root);
        env.ads()->showAds();
        // 0.5 s matches the default answer delay the stub tests show.
        env.driver.advance(0.5);
        auto first = env.networks->secondaryBanners().at(0);

        env.ads()->showAds();
        env.driver.advance(0.5);
        EXPECT_EQ(2u, env.networks->secondaryBannersMade());
        auto second = env.ads()->adView2();
        EXPECT_NE(first, second);
        EXPECT_EQ(nullptr, first->superview());
        EXPECT_EQ(1u, env.timesInRootView(second));
        EXPECT_EQ(2, env.idiomBanner()->pauseCount());
        // secondaryBanners counts only live banners. Its size falling to 1 once the test's
        // reference goes shows that nothing else kept the replaced banner.
        first.reset();
        EXPECT_EQ(1u, env.networks->secondaryBanners().size()) << "the replaced banner is released";
    }
}

// Neither a load nor a failure answer makes a secondary banner or pauses the idiom's banner.
TEST(QVadsHandOver, WithoutAHandOverNoSecondaryBannerIsMade)
{
    AdsEnvironment env(Driver::phone());
    env.ads()->setRootController(env.root);
    // Both answers run one after the other on the same environment.
    for (auto answer : {StubAdAnswer::Load, StubAdAnswer::Fail}) {
        env.idiomBanner()->setAnswer(answer);
        env.ads()->showAds();
        env.driver.advance(0.5);
    }
    EXPECT_EQ(0u, env.networks->secondaryBannersMade());
    EXPECT_EQ(nullptr, env.ads()->adView2());
    EXPECT_EQ(0, env.idiomBanner()->pauseCount());
}

} // namespace
