#pragma once

#include "ads/PrimaryAdBannerView.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt {

// How a stand-in primary banner answers each request.
enum class StubAdAnswer {
    Fail, // load failed
    Load, // load finished
    HandOver, // asks whether the delegate serves the slot; on NO hands it over and asks for the key
};

// A primary banner that contacts nothing: it answers each `requestAd()` on the main run loop after
// `answerDelay()` seconds as configured, and records the requests, the pauses and what its delegate
// answered. An answer due after the banner is gone is dropped. Draws a plain grey box.
class StubPrimaryAdBannerView final : public PrimaryAdBannerView {
public:
    static std::shared_ptr<StubPrimaryAdBannerView> create(Size size);

    static constexpr double defaultAnswerDelay = 0.5;

    StubAdAnswer answer() const { return answer_; }
    void setAnswer(StubAdAnswer answer) { answer_ = answer; }
    double answerDelay() const { return answerDelay_; }
    void setAnswerDelay(double seconds) { answerDelay_ = seconds; }
    // The code sent with the question whether the delegate serves the slot.
    int requestCode() const { return requestCode_; }
    void setRequestCode(int code) { requestCode_ = code; }

    int requestCount() const { return requestCount_; }
    int pauseCount() const { return pauseCount_; }
    // The delegate's answers, in the order given.
    const std::vector<bool>& serveSlotAnswers() const { return serveSlotAnswers_; }
    const std::vector<std::string>& publisherKeys() const { return publisherKeys_; }

    // PrimaryAdBannerView
    void requestAd() override;
    void pauseAutoRefresh() override { ++pauseCount_; }

protected:
    friend class View;
    explicit StubPrimaryAdBannerView(const Rect& frame) : PrimaryAdBannerView(frame) {}
    void didInit() override;

private:
    void answerRequest();

    StubAdAnswer answer_ = StubAdAnswer::Fail;
    double answerDelay_ = defaultAnswerDelay;
    int requestCode_ = 0;
    int requestCount_ = 0;
    int pauseCount_ = 0;
    std::vector<bool> serveSlotAnswers_;
    std::vector<std::string> publisherKeys_;
};

} // namespace morvelt
