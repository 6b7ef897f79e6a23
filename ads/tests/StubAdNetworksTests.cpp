// The stand-in ad networks: how a primary banner answers, and what the provider makes.
#include "ads/StubAdNetworks.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvelt;

namespace {

// Writes every call it gets as a short word; answers `serves` and "key".
class RecordingDelegate final : public PrimaryAdBannerDelegate {
public:
    // serves is what every adBannerShouldServeSlot call returns.
    explicit RecordingDelegate(bool serves) : serves_(serves) {}
    bool adBannerShouldServeSlot(PrimaryAdBannerView&, int code) override
    {
        // Each call appends its word and a space, so the order of calls compares as one string.
        calls += "serve?" + std::to_string(code) + " ";
        return serves_;
    }
    void adBannerDidHandOverSlot(PrimaryAdBannerView&) override { calls += "handOver "; }
    std::string adBannerPublisherKey(PrimaryAdBannerView&) override
    {
        calls += "key? ";
        return "k1";
    }
    void adBannerDidLoad(PrimaryAdBannerView&) override { calls += "load "; }
    void adBannerDidFailToLoad(PrimaryAdBannerView&) override { calls += "fail "; }

    std::string calls;

private:
    bool serves_;
};

class StubAdNetworksTest : public ::testing::Test {
protected:
    // Resetting the main run loop before and after each test keeps timers scheduled in one test
    // from firing in another.
    void SetUp() override { RunLoop::main().resetForTesting(); }
    void TearDown() override { RunLoop::main().resetForTesting(); }
};

TEST_F(StubAdNetworksTest, APrimaryBannerAnswersAsConfiguredAfterItsDelay)
{
    struct Case {
        StubAdAnswer answer;
        bool serves;
        std::string calls;
        std::vector<bool> serveAnswers;
        std::vector<std::string> keys;
    };
    // Fail and Load give one call each. A hand-over first asks whether to serve the slot, quoting
    // the request code. Only when the delegate says no does the banner report the hand-over and
    // then ask for the key. The banner records each serve answer and each key it gets.
    const Case cases[] = {
        {StubAdAnswer::Fail, false, "fail ", {}, {}},
        {StubAdAnswer::Load, false, "load ", {}, {}},
        {StubAdAnswer::HandOver, false, "serve?3 handOver key? ", {false}, {"k1"}},
        {StubAdAnswer::HandOver, true, "serve?3 ", {true}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.calls);
        auto networks = StubAdNetworks::create();
        networks->setAnswer(c.answer);
        networks->setRequestCode(3);
        auto banner = std::dynamic_pointer_cast<StubPrimaryAdBannerView>(networks->makePhoneBanner());
        auto delegate = std::make_shared<RecordingDelegate>(c.serves);
        banner->setDelegate(delegate);
        banner->requestAd();
        EXPECT_EQ(1, banner->requestCount());
        // Nothing arrives at 0.49 s; the answer comes at exactly 0.5 s.
        RunLoop::main().advance(0.49);
        EXPECT_EQ("", delegate->calls) << "not before the delay";
        RunLoop::main().advance(0.01);
        EXPECT_EQ(c.calls, delegate->calls);
        EXPECT_EQ(c.serveAnswers, banner->serveSlotAnswers());
        EXPECT_EQ(c.keys, banner->publisherKeys());
    }
}

// With no answer set, each of two requests gets its own failure after the one delay.
TEST_F(StubAdNetworksTest, TheDefaultAnswerIsAFailure)
{
    auto banner = StubAdNetworks::create()->makeTabletBanner();
    auto delegate = std::make_shared<RecordingDelegate>(false);
    banner->setDelegate(delegate);
    banner->requestAd();
    banner->requestAd();
    RunLoop::main().advance(StubPrimaryAdBannerView::defaultAnswerDelay);
    EXPECT_EQ("fail fail ", delegate->calls);
}

// A banner released before its answer, and a banner whose delegate is gone, both produce no calls.
TEST_F(StubAdNetworksTest, AnAnswerForAGoneBannerOrDelegateIsDropped)
{
    auto networks = StubAdNetworks::create();
    networks->setAnswer(StubAdAnswer::Load);
    auto delegate = std::make_shared<RecordingDelegate>(false);
    auto banner = networks->makePhoneBanner();
    banner->setDelegate(delegate);
    banner->requestAd();
    banner.reset();
    auto orphan = networks->makePhoneBanner();
    {
        auto shortLived = std::make_shared<RecordingDelegate>(false);
        orphan->setDelegate(shortLived);
        orphan->requestAd();
    }
    RunLoop::main().advance(1);
    EXPECT_EQ("", delegate->calls);
    // phoneBanners lists only the surviving banner.
    EXPECT_EQ(1u, networks->phoneBanners().size());
}

TEST_F(StubAdNetworksTest, BannersComeInTheirSizesAndRecordWhatTheyAreGiven)
{
    auto networks = StubAdNetworks::create();
    // The delay set on the networks goes to the banners made after it, as the tablet banner's
    // answerDelay shows.
    networks->setAnswerDelay(2);
    auto phone = networks->makePhoneBanner();
    auto tablet = networks->makeTabletBanner();
    // Phone banners are made 320 by 50 and tablet banners 728 by 90, both at the origin.
    EXPECT_EQ((Rect{0, 0, 320, 50}), phone->frame());
    EXPECT_EQ((Rect{0, 0, 728, 90}), tablet->frame());
    EXPECT_EQ(2, networks->tabletBanners().at(0)->answerDelay());
    // A pause called through the banner interface is counted on the stub.
    phone->pauseAutoRefresh();
    EXPECT_EQ(1, networks->phoneBanners().at(0)->pauseCount());

    // The secondary stub records its made size, root controller, ad unit id and each load request.
    auto secondary = networks->makeSecondaryBanner({320, 50});
    auto root = ViewController::create();
    secondary->setRootViewController(root);
    secondary->setAdUnitID("a00000000000000");
    secondary->loadRequest();
    auto stub = networks->secondaryBanners().at(0);
    EXPECT_EQ((Size{320, 50}), stub->madeSize());
    EXPECT_EQ(root, stub->rootViewController());
    EXPECT_EQ("a00000000000000", stub->adUnitID());
    EXPECT_EQ(1, stub->loadRequestCount());
    // Once the test's only strong reference to the root goes, the stub's root reads as null.
    root.reset();
    EXPECT_EQ(nullptr, stub->rootViewController()) << "held weakly";
}

} // namespace
