#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"

namespace morvelt {

// A discrete gesture: `numberOfTapsRequired` taps, each lifting within `allowableMovement` points of
// where the first went down, the next starting within `maximumTapInterval` seconds of the previous
// lift. Recognises (state Ended) on the last tap's lift, before the view's own touch end.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> create() { return std::make_shared<TapGestureRecognizer>(); }

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = std::max(1, taps); }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = std::max(1, touches); }

    static constexpr double allowableMovement = 10;
    static constexpr double maximumTapInterval = 0.35;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    void fail();

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int taps_ = 0;
    size_t touchesDown_ = 0;
    Point firstDown_;
    std::shared_ptr<Timer> waitForNextTap_;
};

} // namespace morvelt
