#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace morvelt {

// A view that takes every touch reaching it and passes none on: the layer behind popovers, sheets,
// alerts and form sheets, and the base of overlays that block the screen. `onTouchDown` runs at the
// start of each touch that lands on the shield itself (not on its subviews).
class ShieldView : public View {
public:
    using View::View;
    static std::shared_ptr<ShieldView> create(const Rect& frame = {}) { return make<ShieldView>(frame); }

    void setOnTouchDown(std::function<void()> handler) { onTouchDown_ = std::move(handler); }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet&, const Event&) override {}
    void touchesCancelled(const TouchSet&, const Event&) override {}

private:
    std::function<void()> onTouchDown_;
};

} // namespace morvelt
