#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/PopoverView.h"

#include <memory>
#include <string>

namespace morvelt {

class BarButtonItem;
class PopoverControllerDelegate;
class ShieldView;
class View;
class ViewController;
class Window;

// Shows a content controller in a floating box with an arrow pointing at a rectangle.
//
// Presenting puts two views on top of the window: a clear layer over the whole window and the popover
// above it. A touch anywhere outside the popover lands on the layer and goes no further: the delegate is
// asked popoverControllerShouldDismissPopover and, when it agrees, the popover is dismissed (animated)
// and the delegate hears popoverControllerDidDismissPopover when the animation ends. A popover that
// passes outside touches lets the touch go on to the view under the layer after that. Several popovers
// may be visible at once; an outside touch reaches the most recent one's layer.
//
// Placement: the first permitted arrow direction, in the order up, down, left, right, whose popover fits
// the window (10 points in from the edges, below the status bar); when none fits, the one with the most
// room, pushed inside the window. When the interface turns, a visible popover is placed again at its
// anchor's new position. The owner holds the controller; the controller holds its content
// controller; destroying a visible controller takes its views off the window.
class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    static std::shared_ptr<PopoverController> create(std::shared_ptr<ViewController> content);
    ~PopoverController();

    std::shared_ptr<ViewController> contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> content, bool animated = false);
    // The content's size; until set, the content controller's contentSizeForViewInPopover.
    Size popoverContentSize() const;
    void setPopoverContentSize(Size size, bool animated = false);

    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Whether an outside touch, besides dismissing the popover as above, goes on to the view under it:
    // for a popover that opened without the user asking for it, which must not cost them a tap. Read
    // when the popover is presented; NO at creation.
    bool passesOutsideTouches() const { return passesOutsideTouches_; }
    void setPassesOutsideTouches(bool passes) { passesOutsideTouches_ = passes; }
    // The background style's name (see PopoverBackgroundStyles); "" is the default look.
    const std::string& popoverBackgroundViewClass() const { return styleName_; }
    void setPopoverBackgroundViewClass(std::string styleName) { styleName_ = std::move(styleName); }

    // `rect` is in `view`'s coordinates; the view must be in a window.
    void presentPopoverFromRect(const Rect& rect, View& view, PopoverArrowDirections directions, bool animated);
    // Points at the view standing for the item, or the top left of the key window's content without one.
    void presentPopoverFromBarButtonItem(BarButtonItem& item, PopoverArrowDirections directions, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    PopoverArrowDirections popoverArrowDirection() const;
    std::shared_ptr<PopoverView> popoverView() const { return popoverView_; }

    static constexpr double animationDuration = 0.2;
    static constexpr double margin = 10;

private:
    void place();
    void outsideTouch();
    void removeViews();

    std::shared_ptr<ViewController> content_;
    Size contentSize_;
    bool contentSizeSet_ = false;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::string styleName_;
    bool visible_ = false;
    bool passesOutsideTouches_ = false;
    std::weak_ptr<Window> window_;
    std::weak_ptr<View> anchorView_;
    Rect anchorRect_; // in the anchor view's coordinates
    Rect anchor_; // in window coordinates
    NotificationToken orientationToken_;
    PopoverArrowDirections permitted_ = PopoverArrowDirection::Any;
    std::shared_ptr<ShieldView> shield_;
    std::shared_ptr<PopoverView> popoverView_;
};

} // namespace morvelt
