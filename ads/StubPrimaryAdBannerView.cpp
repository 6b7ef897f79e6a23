/*
 * requestAd counts the request and schedules answerRequest on the main run loop. answerRequest
 * calls the delegate according to the configured answer and records what the delegate replied.
 */
#include "ads/StubPrimaryAdBannerView.h"

#include "platform/foundation/RunLoop.h"

namespace morvelt {

std::shared_ptr<StubPrimaryAdBannerView> StubPrimaryAdBannerView::create(Size size)
{
    return make<StubPrimaryAdBannerView>(Rect{{0, 0}, size});
}

void StubPrimaryAdBannerView::didInit()
{
    PrimaryAdBannerView::didInit();
    setBackgroundColor(Color::white(0.62)); // a plain grey box
}

void StubPrimaryAdBannerView::requestAd()
{
    ++requestCount_;
    // The banner is held weakly, so one released before the delay ends answers nothing.
    std::weak_ptr<StubPrimaryAdBannerView> weak = sharedAs<StubPrimaryAdBannerView>();
    RunLoop::main().performAfterDelay(answerDelay_, [weak] {
        if (auto self = weak.lock()) self->answerRequest();
    });
}

void StubPrimaryAdBannerView::answerRequest()
{
    auto delegate = this->delegate();
    // Without a delegate the answer is dropped, although the request was already counted.
    if (!delegate) return;
    switch (answer_) {
    case StubAdAnswer::Fail: delegate->adBannerDidFailToLoad(*this); break;
    case StubAdAnswer::Load: delegate->adBannerDidLoad(*this); break;
    case StubAdAnswer::HandOver: {
        const bool serves = delegate->adBannerShouldServeSlot(*this, requestCode_);
        serveSlotAnswers_.push_back(serves);
        // A YES ends the exchange: there is no hand-over and no key is asked for.
        if (serves) break;
        delegate->adBannerDidHandOverSlot(*this);
        publisherKeys_.push_back(delegate->adBannerPublisherKey(*this));
        break;
    }
    }
}

} // namespace morvelt
