#pragma once

#include "ads/SecondaryAdBannerView.h"

#include <memory>

namespace morvelt {

// A secondary banner that contacts nothing: it keeps the size it was made with and counts the load
// requests (its root controller and ad unit identifier are kept by the base). Draws a plain grey box,
// darker than the primary banners so that a person can tell them apart.
class StubSecondaryAdBannerView final : public SecondaryAdBannerView {
public:
    static std::shared_ptr<StubSecondaryAdBannerView> create(Size size);

    Size madeSize() const { return madeSize_; }
    int loadRequestCount() const { return loadRequestCount_; }

    // SecondaryAdBannerView
    void loadRequest() override { ++loadRequestCount_; }

protected:
    friend class View;
    explicit StubSecondaryAdBannerView(const Rect& frame) : SecondaryAdBannerView(frame), madeSize_(frame.size) {}
    void didInit() override;

private:
    Size madeSize_;
    int loadRequestCount_ = 0;
};

} // namespace morvelt
