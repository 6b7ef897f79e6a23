// Requesting ads: the switch, the counter, attaching, and what load results do to the root view.
#include "ads/tests/AdsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

using Setter = std::function<void(UserDefaults&)>;

// Each setter writes one value into the defaults. absent writes nothing, so that key stays
// missing.
Setter absent()
{
    return [](UserDefaults&) {};
}
Setter boolValue(const char* key, bool value)
{
    // setBool, like the other setters, takes the value before the key.
    return [=](UserDefaults& d) { d.setBool(value, key); };
}
Setter integer(const char* key, int64_t value)
{
    return [=](UserDefaults& d) { d.setInteger(value, key); };
}
Setter text(const char* key, const char* value)
{
    return [=](UserDefaults& d) { d.setString(value, key); };
}

// Short names for the two keys the table writes.
constexpr const char* allow = QVadsViewController::doNotAllowAdsKey;
constexpr const char* counter = QVadsViewController::searchsCounterKey;

struct SwitchCase {
    const char* what;
    Setter doNotAllow;
    Setter searches;
    int requests; // of the idiom's banner
    // nullopt means the counter key is still missing after showAds.
    std::optional<int64_t> counterAfter;
};

TEST(QVadsShowAds, TheSwitchStopsEverythingAndTheCounterRisesByOne)
{
    // Only a true-valued switch stops the request: YES, 1, "YES" and "true" give no request and
    // leave the counter as stored, missing staying missing. NO and 0 act like a missing switch.
    // Otherwise the counter rises by one from its stored value, text included ("41" becomes 42).
    // It wraps as an unsigned 32-bit number, so 4294967295 becomes 0.
    const SwitchCase cases[] = {
        {"switch absent, counter absent", absent(), absent(), 1, 1},
        {"switch NO, counter 7", boolValue(allow, false), integer(counter, 7), 1, 8},
        {"switch 0, counter 7", integer(allow, 0), integer(counter, 7), 1, 8},
        {"counter as text", absent(), text(counter, "41"), 1, 42},
        {"counter wraps as an unsigned 32-bit number", absent(), integer(counter, 4294967295), 1, 0},
        {"switch YES, counter absent", boolValue(allow, true), absent(), 0, std::nullopt},
        {"switch YES, counter 7", boolValue(allow, true), integer(counter, 7), 0, 7},
        {"switch 1", integer(allow, 1), integer(counter, 7), 0, 7},
        {"switch \"YES\"", text(allow, "YES"), integer(counter, 7), 0, 7},
        {"switch \"true\"", text(allow, "true"), integer(counter, 7), 0, 7},
    };
    for (auto& c : cases) {
        // Every case runs on both idioms.
        for (auto options : {Driver::phone(), Driver::pad()}) {
            AdsEnvironment env(options);
            SCOPED_TRACE(std::string(c.what) + (env.isPad() ? " (iPad)" : " (iPhone)"));
            c.doNotAllow(env.defaults());
            c.searches(env.defaults());
            env.ads()->showAds();
            EXPECT_EQ(c.requests, env.idiomBanner()->requestCount());
            EXPECT_EQ(0, env.otherBanner()->requestCount()) << "only the idiom's banner is asked";
            EXPECT_EQ(c.counterAfter, env.defaults().integerForKey(counter));
        }
    }
}

TEST(QVadsShowAds, LogsTheViewFrameBeforeRequesting)
{
    AdsEnvironment env(Driver::phone());
    env.ads()->showAds();
    // The phone environment logs its view frame in brace form before requesting; on failure the
    // whole log is printed.
    EXPECT_TRUE(env.logged("QVadsViewController: {90,40,300,190}")) << ::testing::PrintToString(env.log);
}

// Attaching records the root, with its view as appWindow, at once. Loading the view, the request
// and the counter bump wait exactly 2.0 s, and later time brings no second request.
TEST(QVadsAttaching, TheIdiomsBannerIsAskedTwoSecondsAfterAttaching)
{
    for (auto options : {Driver::phone(), Driver::pad()}) {
        AdsEnvironment env(options);
        SCOPED_TRACE(env.isPad() ? "iPad" : "iPhone");
        QVadsViewController::loadAdsInRootControllerIfNeeded(env.root);
        EXPECT_EQ(env.root, env.ads()->rootController());
        EXPECT_EQ(env.root->view(), env.ads()->appWindow());
        env.driver.advance(1.9);
        EXPECT_FALSE(env.ads()->isViewLoaded()) << "nothing happens before 2.0 s";
        EXPECT_FALSE(env.defaults().hasKey(counter));
        env.driver.advance(0.1);
        EXPECT_EQ(1, env.idiomBanner()->requestCount());
        EXPECT_EQ(0, env.otherBanner()->requestCount());
        EXPECT_EQ(1, env.defaults().integerForKey(counter));
        env.driver.advance(10);
        EXPECT_EQ(1, env.idiomBanner()->requestCount()) << "one request only";
    }
}

// A window alone is only recorded. Without a root controller nothing loads or is requested, even
// after 5 s.
TEST(QVadsAttaching, AWindowAloneRequestsNothing)
{
    AdsEnvironment env(Driver::pad());
    auto view = View::create({0, 0, 100, 100});
    QVadsViewController::loadAdsInWindowIfNeeded(view);
    env.driver.advance(5);
    EXPECT_EQ(view, env.ads()->appWindow());
    EXPECT_EQ(nullptr, env.ads()->rootController());
    EXPECT_FALSE(env.ads()->isViewLoaded());
}

// Runs showAds with the idiom's banner answering `answer`, and waits for the answer.
void requestAndAnswer(AdsEnvironment& env, StubAdAnswer answer)
{
    env.idiomBanner()->setAnswer(answer);
    env.ads()->showAds();
    env.driver.advance(StubPrimaryAdBannerView::defaultAnswerDelay);
}

// The first load adds the idiom's banner once and sets isLoaded. A repeated load adds it no second
// time. A failure removes it and clears isLoaded, and a later load adds it once again.
TEST(QVadsLoadResults, TheIdiomsBannerIsAddedOnceRemovedOnFailureAndAddedAgain)
{
    for (auto options : {Driver::phone(), Driver::pad()}) {
        AdsEnvironment env(options);
        SCOPED_TRACE(env.isPad() ? "iPad" : "iPhone");
        env.ads()->setRootController(env.root);
        auto banner = env.idiomBanner();

        requestAndAnswer(env, StubAdAnswer::Load);
        EXPECT_EQ(1u, env.timesInRootView(banner));
        EXPECT_EQ(0u, env.timesInRootView(env.otherBanner()));
        EXPECT_TRUE(QVadsViewController::isLoaded());
        EXPECT_TRUE(env.logged("QVadsViewController: adBannerDidLoad"));

        requestAndAnswer(env, StubAdAnswer::Load);
        EXPECT_EQ(1u, env.timesInRootView(banner));
        EXPECT_EQ(env.root->view(), banner->superview());

        requestAndAnswer(env, StubAdAnswer::Fail);
        EXPECT_EQ(nullptr, banner->superview());
        EXPECT_FALSE(QVadsViewController::isLoaded());

        requestAndAnswer(env, StubAdAnswer::Load);
        EXPECT_EQ(1u, env.timesInRootView(banner));
        EXPECT_EQ(0u, env.timesInRootView(env.otherBanner()));
    }
}

// Results from the other idiom's banner are logged as ignored. Its load neither places it nor sets
// isLoaded, and its failure removes nothing.
TEST(QVadsLoadResults, TheOtherBannersResultsChangeNothing)
{
    for (auto options : {Driver::phone(), Driver::pad()}) {
        AdsEnvironment env(options);
        SCOPED_TRACE(env.isPad() ? "iPad" : "iPhone");
        env.ads()->setRootController(env.root);
        auto other = env.otherBanner();

        other->setAnswer(StubAdAnswer::Load);
        other->requestAd();
        env.driver.advance(1);
        EXPECT_EQ(0u, env.root->view()->subviewCount()) << "an unloaded banner is never shown";
        EXPECT_FALSE(QVadsViewController::isLoaded());
        EXPECT_TRUE(env.logged("QVadsViewController: adBannerDidLoad from the other idiom's banner, ignored"));

        // The idiom's banner is loaded first, so the other banner's failure has something it could
        // remove.
        requestAndAnswer(env, StubAdAnswer::Load);
        other->setAnswer(StubAdAnswer::Fail);
        other->requestAd();
        env.driver.advance(1);
        EXPECT_EQ(1u, env.timesInRootView(env.idiomBanner())) << "a failure of the other banner removes nothing";
        EXPECT_TRUE(QVadsViewController::isLoaded());
    }
}

} // namespace
