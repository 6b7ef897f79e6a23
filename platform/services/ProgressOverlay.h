#pragma once

#include "platform/ui/ShieldView.h"

#include <string>

namespace morvelt {

class ActivityIndicatorView;
class Label;

// The progress overlay: made over a window's bounds and added to it, it stretches with the window.
// While showing it is the window's front view and takes every touch; a box in the middle shows a
// spinning wheel and a one-line label, which may change while it shows.
//
// `isShowing()` turns on when a show starts and off when a hide starts. A hide takes the overlay's
// touches away at once and hides it when its fade ends; a show in the meantime wins (the late end of
// the earlier fade does not hide it again). Main thread only.
class ProgressOverlay : public ShieldView {
public:
    using ShieldView::ShieldView;
    static std::shared_ptr<ProgressOverlay> create(const Rect& frame) { return make<ProgressOverlay>(frame); }

    void show(bool animated);
    void hide(bool animated);
    bool isShowing() const { return showing_; }

    const std::string& labelText() const;
    void setLabelText(const std::string& text);

    std::shared_ptr<View> box() const { return box_; }
    std::shared_ptr<Label> label() const { return label_; }
    std::shared_ptr<ActivityIndicatorView> indicator() const { return indicator_; }

    static constexpr double animationDuration = 0.3;

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    bool showing_ = false;
    unsigned generation_ = 0; // tells the end of a stale fade from the current one
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
};

} // namespace morvelt
