// The shared instance across threads, and operations without (or after) the screens they need.
#include "ads/tests/AdsTestSupport.h"

#include "ads/HouseAdView.h"

#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Fifty rounds of two threads calling the shared accessor at the same moment must each yield
// exactly one instance.
TEST(QVadsShared, TwoThreadsAskingAtOnceGetOneInstance)
{
    AdsEnvironment env(Driver::phone());
    for (int round = 0; round < 50; ++round) {
        // Each round clears the shared instance so that both threads race to create it.
        QVadsViewController::resetSharedForTesting();
        // The latch of two releases both threads together, which makes overlapping first calls
        // likely.
        std::latch start(2);
        std::shared_ptr<QVadsViewController> first, second;
        std::thread a([&] {
            start.arrive_and_wait();
            first = QVadsViewController::sharedQVadsViewController();
        });
        std::thread b([&] {
            start.arrive_and_wait();
            second = QVadsViewController::sharedQVadsViewController();
        });
        a.join();
        b.join();
        ASSERT_NE(nullptr, first);
        ASSERT_EQ(first, second) << "round " << round;
        // A later call from the main thread returns the same instance.
        EXPECT_EQ(first, QVadsViewController::sharedQVadsViewController());
    }
}

// The controller must hold its root controller and that root's view only weakly.
TEST(QVadsLifetime, TheControllerKeepsNoScreenAlive)
{
    AdsEnvironment env(Driver::pad());
    auto root = ViewController::create();
    std::weak_ptr<ViewController> weakRoot = root;
    std::weak_ptr<View> weakView = root->view();
    QVadsViewController::loadAdsInRootControllerIfNeeded(root);
    root.reset();
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(weakView.expired());
    // The request goes out 2.0 s after attaching, even though the root is gone by then.
    env.driver.advance(2.0);
    EXPECT_EQ(1, env.idiomBanner()->requestCount()) << "the request still goes out";
}

// For each answer kind, a root released during the answer's wait leaves the banner unplaced and
// makes no secondary banner.
TEST(QVadsLifetime, ARootControllerReleasedBeforeTheAnswerGetsNothing)
{
    for (auto answer : {StubAdAnswer::Load, StubAdAnswer::HandOver, StubAdAnswer::Fail}) {
        AdsEnvironment env(Driver::phone());
        env.networks->setAnswer(answer);
        auto root = ViewController::create();
        QVadsViewController::loadAdsInRootControllerIfNeeded(root);
        // At 2.0 s the request has gone out. Its answer comes 0.5 s later, after the root and its
        // view are released.
        env.driver.advance(2.0);
        auto view = root->view();
        root.reset();
        // The test's own reference to the view must go too, or the view would outlive its
        // controller.
        view.reset();
        env.driver.advance(0.5);
        EXPECT_EQ(nullptr, env.idiomBanner()->superview());
        EXPECT_FALSE(QVadsViewController::isLoaded()) << "a banner shown nowhere does not count as shown";
        EXPECT_EQ(0u, env.networks->secondaryBannersMade());

        // A new root controller then gets the banner of the next load.
        env.ads()->setRootController(env.root);
        env.idiomBanner()->setAnswer(StubAdAnswer::Load);
        env.ads()->showAds();
        env.driver.advance(0.5);
        // The next load places the banner in the new root view exactly once.
        EXPECT_EQ(1u, env.timesInRootView(env.idiomBanner()));
    }
}

// With no root attached and no ad loaded, none of these calls loads the controller's view or adds
// anything to the root view.
TEST(QVadsLifetime, OperationsBeforeAttachingOrLoadingPlaceNothing)
{
    struct Case {
        const char* what;
        std::function<void(AdsEnvironment&)> run;
    };
    // Each timed case advances past its own delays. 4 s covers hideAds' removal at 3.3 s, and 1 s
    // covers the 0.8 s animations of hideAdsFor and the close button.
    const Case cases[] = {
        {"showAdsClass", [](AdsEnvironment&) { QVadsViewController::showAdsClass(); }},
        {"hideAds",
         [](AdsEnvironment& env) {
             QVadsViewController::hideAds();
             env.driver.advance(4);
         }},
        {"hideAdsFor",
         [](AdsEnvironment& env) {
             env.ads()->hideAdsFor();
             env.driver.advance(1);
         }},
        {"retOldFrame", [](AdsEnvironment&) { AdsEnvironment::ads()->retOldFrame(); }},
        {"clickCloseButton",
         [](AdsEnvironment& env) {
             auto button = Button::create();
             // The buttons are fresh ones, not the house advertisement's own buttons.
             env.ads()->clickCloseButton(*button);
             env.driver.advance(1);
         }},
        {"clickPushADS",
         [](AdsEnvironment& env) {
             auto button = Button::create();
             env.ads()->clickPushADS(*button);
             env.driver.advance(1);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AdsEnvironment env(Driver::pad());
        c.run(env);
        EXPECT_FALSE(env.ads()->isViewLoaded()) << "the view is not loaded for this";
        EXPECT_EQ(0u, env.root->view()->subviewCount());
    }
}

// With no root controller, load and hand-over answers leave the banner detached and make no
// secondary banner.
TEST(QVadsLifetime, BannerAnswersWithoutARootControllerAddNothing)
{
    for (auto answer : {StubAdAnswer::Load, StubAdAnswer::HandOver}) {
        AdsEnvironment env(Driver::pad());
        env.networks->setAnswer(answer);
        env.ads()->showAds(); // loads the view; nothing is attached
        env.driver.advance(0.5);
        EXPECT_EQ(nullptr, env.idiomBanner()->superview());
        EXPECT_EQ(nullptr, env.ads()->adView2());
        EXPECT_EQ(0u, env.root->view()->subviewCount());
    }
}

// Without an attached root controller, the close button leaves the frame as it was, yet the view
// still leaves its superview once the 0.8 s animation ends.
TEST(QVadsLifetime, CloseWithoutAWindowStillRemovesTheView)
{
    AdsEnvironment env(Driver::phone(Orientation::LandscapeLeft));
    auto houseAd = std::dynamic_pointer_cast<HouseAdView>(env.ads()->view());
    env.root->view()->addSubview(houseAd);
    const Rect before = houseAd->frame();
    env.ads()->clickCloseButton(*houseAd->closeButton());
    EXPECT_EQ(before, houseAd->frame());
    env.driver.advance(0.8);
    EXPECT_EQ(nullptr, houseAd->superview());
}

} // namespace
