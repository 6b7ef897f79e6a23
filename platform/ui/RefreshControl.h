#pragma once

#include "platform/ui/Control.h"

namespace morvelt {

class ScrollView;

// Pull-to-refresh: added as a subview of a scroll view (a table), it sits just above the content. When
// the user drags the content down by `triggerDistance` past its top, it starts refreshing and sends
// ValueChanged once; the owner ends the refresh with `endRefreshing`. The next pull needs a new drag.
class RefreshControl : public Control {
public:
    using Control::Control;
    static std::shared_ptr<RefreshControl> create() { return make<RefreshControl>(Rect{}); }

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();

    static constexpr double triggerDistance = 60;

    // From the scroll view it is in.
    void scrollViewDidScroll(ScrollView& scrollView);
    void scrollViewDidEndDragging(ScrollView& scrollView);

protected:
    void didMoveToSuperview() override;

private:
    bool refreshing_ = false;
    bool armed_ = true;
};

} // namespace morvelt
