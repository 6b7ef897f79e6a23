#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace morvelt {

class TQRSplitViewController;

// The divider between the two panes. It takes touches exactly while dragging is allowed (divider
// style 1); a drag then moves the split by the touch's movement. Style 1 draws a light gradient with
// edge lines and a grip; the other styles draw only the plain (black) background.
class TQRSplitDividerView : public View {
public:
    static std::shared_ptr<TQRSplitDividerView> create(const Rect& frame = {})
    {
        return make<TQRSplitDividerView>(frame);
    }

    std::shared_ptr<TQRSplitViewController> splitViewController() const { return splitViewController_.lock(); }
    void setSplitViewController(std::weak_ptr<TQRSplitViewController> controller)
    {
        splitViewController_ = std::move(controller);
    }
    bool allowsDragging() const { return allowsDragging_; }
    void setAllowsDragging(bool allowsDragging);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    // Three ridges centred in a rectangle of `rect`'s size.
    void drawGripThumbInRect(GraphicsContext& context, const Rect& rect);
    void touchesMoved(const TouchSet& touches, const Event& event) override;

protected:
    friend class View; // View::make constructs it
    explicit TQRSplitDividerView(const Rect& frame) : View(frame) {}
    void didInit() override;

private:
    std::weak_ptr<TQRSplitViewController> splitViewController_;
    bool allowsDragging_ = false;
};

} // namespace morvelt
