#pragma once

#include "ads/AdNetworks.h"
#include "ads/QVadsViewController.h"
#include "ads/StubAdNetworks.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "tests/support/driver/Driver.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace morvelt::testing {

inline constexpr const char* testAdUnitID = "a0123456789abcd";

// A fresh container (so fresh user defaults), the driver, stand-in ad networks, a fresh shared
// controller, captured log lines, a fake open handler, and a root controller on screen.
class AdsEnvironment {
public:
    // Members start in declaration order: the environment variables and the temporary folder are
    // set before the previous container is saved and the driver starts.
    explicit AdsEnvironment(DriverOptions options) :
        adUnit_("MORVELT_SETTING_AD_UNIT_ID", testAdUnitID),
        houseAd_("MORVELT_SETTING_HOUSE_AD_URL", std::nullopt),
        previousContainer_(Container::current()),
        driver(options)
    {
        // If the folder cannot be opened, the previous container stays current.
        if (auto opened = Container::open(home_.path())) Container::setCurrent(*opened);
        networks = StubAdNetworks::create();
        AdNetworks::setCurrent(networks);
        // This drops any shared controller left by an earlier test, whose banners would come from
        // other networks, and clears the shown and loaded flags.
        QVadsViewController::resetSharedForTesting();
        Log::setSink([this](const std::string& line) { log.push_back(line); });
        // Each URL is recorded instead of opened, and success is reported.
        Application::shared().setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        root = ViewController::create();
        driver.setRootViewController(root);
    }
    ~AdsEnvironment()
    {
        // The sink is cleared first because it captures this object and must not outlive it.
        Log::setSink({});
        QVadsViewController::resetSharedForTesting();
        AdNetworks::setCurrent(nullptr);
        Container::setCurrent(previousContainer_);
    }
    // The fixture cannot be copied because its callbacks capture this.
    AdsEnvironment(const AdsEnvironment&) = delete;
    AdsEnvironment& operator=(const AdsEnvironment&) = delete;

    static std::shared_ptr<QVadsViewController> ads() { return QVadsViewController::sharedQVadsViewController(); }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

    // The controller's banners (its view is loaded first).
    static std::shared_ptr<StubPrimaryAdBannerView> phoneBanner() { return stub(loaded()->adView()); }
    static std::shared_ptr<StubPrimaryAdBannerView> tabletBanner() { return stub(loaded()->adView_iPad()); }
    static std::shared_ptr<StubSecondaryAdBannerView> secondaryBanner()
    {
        return std::dynamic_pointer_cast<StubSecondaryAdBannerView>(ads()->adView2());
    }
    // This is the banner the controller listens to; the controller ignores otherBanner's
    // callbacks.
    std::shared_ptr<StubPrimaryAdBannerView> idiomBanner() const { return isPad() ? tabletBanner() : phoneBanner(); }
    std::shared_ptr<StubPrimaryAdBannerView> otherBanner() const { return isPad() ? phoneBanner() : tabletBanner(); }
    bool isPad() const { return Device::current().isPad(); }

    // How many times `view` is among the root view's subviews.
    size_t timesInRootView(const std::shared_ptr<View>& view) const
    {
        auto subviews = root->view()->subviews();
        // Counting rather than testing presence shows a banner that was added twice as 2.
        return static_cast<size_t>(std::count(subviews.begin(), subviews.end(), view));
    }
    bool logged(const std::string& text) const
    {
        // Only whole lines match.
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line == text; });
    }

private:
    static std::shared_ptr<QVadsViewController> loaded()
    {
        auto controller = ads();
        // The call is made for its effect: it loads the view, which makes the banners.
        controller->view();
        return controller;
    }
    static std::shared_ptr<StubPrimaryAdBannerView> stub(const std::shared_ptr<PrimaryAdBannerView>& banner)
    {
        return std::dynamic_pointer_cast<StubPrimaryAdBannerView>(banner);
    }

    ScopedEnv adUnit_;
    ScopedEnv houseAd_;
    TempFolder home_;
    std::shared_ptr<const Container> previousContainer_;

public:
    Driver driver;
    std::shared_ptr<StubAdNetworks> networks;
    std::shared_ptr<ViewController> root;
    std::vector<std::string> log;
    std::vector<std::string> opened;
};

} // namespace morvelt::testing
