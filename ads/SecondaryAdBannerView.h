#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace morvelt {

class ViewController;

// A banner of the secondary ad network, made with its size. It calls nothing back. Main thread only.
class SecondaryAdBannerView : public View {
public:
    static constexpr Size standardSize{320, 50};

    // The controller that would present the ad's full-screen page; held weakly.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(std::weak_ptr<ViewController> controller)
    {
        rootViewController_ = std::move(controller);
    }
    const std::string& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::string adUnitID) { adUnitID_ = std::move(adUnitID); }

    // Loads an ad without targeting parameters.
    virtual void loadRequest() = 0;

protected:
    using View::View;

private:
    std::weak_ptr<ViewController> rootViewController_;
    std::string adUnitID_;
};

} // namespace morvelt
