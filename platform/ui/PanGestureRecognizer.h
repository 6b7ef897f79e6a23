#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace morvelt {

// A continuous gesture: begins once the touch has moved `hysteresis` points from where it went down,
// reports Changed at every later move and Ended when the finger lifts (Cancelled when the touch is
// cancelled). The translation counts from where the touch went down.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> create() { return std::make_shared<PanGestureRecognizer>(); }

    // Without transforms a translation is the same vector in every view; the view is accepted for the
    // platform's signature.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);

    static constexpr double hysteresis = 10;

protected:
    // Whether a movement of `delta` (window points, at least the hysteresis long) may start the pan;
    // when not, the recogniser fails for this touch. Scroll views use it to leave cross-axis drags to
    // their ancestors.
    virtual bool canBeginWithMovement(Point delta) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    Point start_;
};

} // namespace morvelt
