#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace morvelt {

// A view that takes every touch reaching it and passes none on: the layer behind popovers, sheets,
// alerts and form sheets, and the base of overlays that block the screen. `onTouchDown` runs at the
// start of each touch that lands on the shield itself (not on its subviews).
//
// A shield that passes touches through still hears each touch that lands on it (`onTouchDown` runs
// first, and may take the shield away), but the touch then goes on to the views beneath it, as if the
// shield had not been there (the touch dispatcher does this).
class ShieldView : public View {
public:
    using View::View;
    static std::shared_ptr<ShieldView> create(const Rect& frame = {}) { return make<ShieldView>(frame); }

    void setOnTouchDown(std::function<void()> handler) { onTouchDown_ = std::move(handler); }
    bool passesTouchesThrough() const { return passesTouchesThrough_; }
    void setPassesTouchesThrough(bool passes) { passesTouchesThrough_ = passes; }
    // Runs `onTouchDown` for a touch that lands here and passes through.
    void touchPassingThrough();

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet&, const Event&) override {}
    void touchesCancelled(const TouchSet&, const Event&) override {}

private:
    std::function<void()> onTouchDown_;
    bool passesTouchesThrough_ = false;
};

} // namespace morvelt
