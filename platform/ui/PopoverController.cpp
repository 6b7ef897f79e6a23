/*
 * Presents a content controller over a window as two views: a touch-catching shield and a
 * PopoverView. place() positions the popover when it is presented, when the content or its size
 * changes while it is visible, and on each device orientation notice. It measures the content plus
 * the style's insets and arrow reach, builds one candidate frame per permitted arrow direction,
 * and picks the first that fits or else the roomiest. It then hands the frame, the arrow offset
 * and the content rectangle to the popover view. The content controller gets appearance calls
 * around presenting and dismissing; when animated, the did-calls wait animationDuration on the
 * main run loop.
 */
#include "platform/ui/PopoverController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/ShieldView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace morvelt {

std::shared_ptr<PopoverController> PopoverController::create(std::shared_ptr<ViewController> content)
{
    // Makes the default style exist from creation on.
    PopoverBackgroundStyles::setup();
    auto popover = std::make_shared<PopoverController>();
    popover->content_ = std::move(content);
    return popover;
}

PopoverController::~PopoverController()
{
    removeViews();
}

void PopoverController::setContentViewController(std::shared_ptr<ViewController> content, bool)
{
    // Setting the same controller again does nothing, so its view stays in place.
    if (content == content_) return;
    // The old content's view comes off the popover, and place() adds the new one's; neither
    // controller gets appearance calls here.
    if (visible_ && content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    content_ = std::move(content);
    if (visible_) place();
}

Size PopoverController::popoverContentSize() const
{
    // An explicitly set size wins even when it is zero; with no content and no set size, the
    // default Size is returned.
    if (contentSizeSet_ || !content_) return contentSize_;
    return content_->contentSizeForViewInPopover();
}

void PopoverController::setPopoverContentSize(Size size, bool)
{
    contentSize_ = size;
    contentSizeSet_ = true;
    if (visible_) place();
}

PopoverArrowDirections PopoverController::popoverArrowDirection() const
{
    return visible_ && popoverView_ ? popoverView_->arrowDirection() : PopoverArrowDirection::Unknown;
}

void PopoverController::place()
{
    auto window = window_.lock();
    if (!window || !popoverView_) return;
    // The anchor is measured again only while its view is still in the same window; otherwise the
    // last window rectangle is kept.
    if (auto view = anchorView_.lock(); view && view->window() == window)
        anchor_ = view->convertRectToView(anchorRect_, window.get());
    const auto& style = PopoverBackgroundStyles::style(styleName_);
    const EdgeInsets& in = style.contentViewInsets;
    const Size content = popoverContentSize();
    const Size body{content.width + in.left + in.right, content.height + in.top + in.bottom};
    // How far the arrow stands out of the background on each side.
    const double up = PopoverView::arrowReach(style, PopoverArrowDirection::Up);
    const double down = PopoverView::arrowReach(style, PopoverArrowDirection::Down);
    const double left = PopoverView::arrowReach(style, PopoverArrowDirection::Left);
    const double right = PopoverView::arrowReach(style, PopoverArrowDirection::Right);
    const Rect w = window->bounds();
    // The window inset by `margin` on every side, and further by the status bar height at the top.
    // A 1024x768 window with a 20-point status bar gives {10, 30, 1004, 728}.
    const Rect area{w.x() + margin, w.y() + Application::shared().statusBarHeight() + margin,
                    std::max(0.0, w.width() - 2 * margin),
                    std::max(0.0, w.height() - Application::shared().statusBarHeight() - 2 * margin)};
    const Rect& a = anchor_;

    struct Option {
        PopoverArrowDirections direction;
        Rect frame;
        double room;
        bool fits;
    };
    auto clampX = [&](double x, double width) {
        // The max() keeps the upper bound at or above the area's edge, so a box wider than the
        // area is pinned to its left edge.
        return std::clamp(x, area.x(), std::max(area.x(), area.maxX() - width));
    };
    auto clampY = [&](double y, double height) {
        return std::clamp(y, area.y(), std::max(area.y(), area.maxY() - height));
    };
    std::vector<Option> options;
    // An up arrow puts the popover below the anchor, centred on it horizontally. With anchor {100,
    // 200, 40, 30}, a 300x200 body and a reach of 13, the frame is {10 (clamped from -30), 230,
    // 300, 213}. It fits when 443 is at most the area's bottom.
    auto below = [&]() -> Option {
        const double height = body.height + up;
        return {PopoverArrowDirection::Up,
                {clampX(a.midX() - body.width / 2, body.width), a.maxY(), body.width, height},
                area.maxY() - a.maxY(),
                a.maxY() + height <= area.maxY()};
    };
    if (permitted_ & PopoverArrowDirection::Up) options.push_back(below());
    if (permitted_ & PopoverArrowDirection::Down) {
        const double height = body.height + down;
        // A down arrow puts the popover above the anchor, ending at the anchor's top; its room is
        // the space above the anchor.
        options.push_back({PopoverArrowDirection::Down,
                           {clampX(a.midX() - body.width / 2, body.width), a.minY() - height, body.width, height},
                           a.minY() - area.y(),
                           a.minY() - height >= area.y()});
    }
    if (permitted_ & PopoverArrowDirection::Left) {
        const double width = body.width + left;
        // A left arrow puts the popover to the right of the anchor, centred on it vertically.
        options.push_back({PopoverArrowDirection::Left,
                           {a.maxX(), clampY(a.midY() - body.height / 2, body.height), width, body.height},
                           area.maxX() - a.maxX(),
                           a.maxX() + width <= area.maxX()});
    }
    if (permitted_ & PopoverArrowDirection::Right) {
        const double width = body.width + right;
        // A right arrow puts the popover to the left of the anchor, ending at the anchor's left
        // edge.
        options.push_back({PopoverArrowDirection::Right,
                           {a.minX() - width, clampY(a.midY() - body.height / 2, body.height), width, body.height},
                           a.minX() - area.x(),
                           a.minX() - width >= area.x()});
    }
    // When permitted_ holds none of the four direction bits, the popover goes below the anchor as
    // a non-fitting option.
    if (options.empty()) {
        options.push_back(below());
        options.back().room = 0;
        options.back().fits = false;
    }

    // The options are in the order up, down, left, right, so the first fitting one in that order
    // wins; among equal rooms, max_element keeps the first.
    auto chosen = std::find_if(options.begin(), options.end(), [](const Option& o) { return o.fits; });
    if (chosen == options.end())
        chosen = std::max_element(options.begin(), options.end(),
                                  [](const Option& x, const Option& y) { return x.room < y.room; });
    Rect frame = chosen->frame;
    // The anchor-side coordinate was not clamped when the option was built, so the whole frame is
    // clamped here; a popover that did not fit may then cover its anchor.
    frame.origin.x = clampX(frame.x(), frame.width());
    frame.origin.y = clampY(frame.y(), frame.height());

    // The content keeps its insets from the background; the popover view keeps the arrow off the
    // panel's corners.
    Rect contentRect{in.left, in.top, content.width, content.height};
    double arrowOffset = 0;
    // The arrow offset is the anchor's centre relative to the frame's centre along the arrow's
    // edge. An anchor midX of 120 and a frame midX of 160 give -40, meaning the arrow sits 40
    // points left of centre.
    switch (chosen->direction) {
    case PopoverArrowDirection::Up:
        // The arrow sits above the panel, so the content moves down by the arrow's reach. With a
        // down arrow the arrow lies beneath the panel, and the content keeps its inset.
        contentRect.origin.y += up;
        arrowOffset = a.midX() - frame.midX();
        break;
    case PopoverArrowDirection::Down: arrowOffset = a.midX() - frame.midX(); break;
    case PopoverArrowDirection::Left:
        contentRect.origin.x += left;
        arrowOffset = a.midY() - frame.midY();
        break;
    // Covers the right arrow; the arrow lies past the panel's right side, so the content keeps its
    // inset.
    default: arrowOffset = a.midY() - frame.midY(); break;
    }

    popoverView_->setFrame(frame);
    popoverView_->configure(styleName_, chosen->direction, arrowOffset, contentRect);
    if (content_) {
        auto view = content_->view();
        // The content's own resizing mask is left alone: every placement sets its frame.
        view->setFrame(popoverView_->contentContainer()->bounds());
        // The view is added only once, so later placements just resize it.
        if (view->superview() != popoverView_->contentContainer()) popoverView_->contentContainer()->addSubview(view);
    }
}

void PopoverController::presentPopoverFromRect(const Rect& rect, View& view, PopoverArrowDirections directions,
                                               bool animated)
{
    auto window = view.window();
    if (!window) {
        Log::line("PopoverController", "Cannot present from a view that is not in a window");
        return;
    }
    // Keeps this controller alive for the whole call and is the source of the weak references the
    // callbacks capture.
    auto self = shared_from_this();
    // Presenting while already visible takes the previous views away first, without sending the
    // content any disappear calls.
    if (visible_) removeViews();
    window_ = window;
    anchorView_ = view.sharedView();
    anchorRect_ = rect;
    anchor_ = view.convertRectToView(rect, window.get());
    // An empty direction set means any direction.
    permitted_ = directions ? directions : PopoverArrowDirection::Any;

    shield_ = ShieldView::create(window->bounds());
    shield_->setAutoresizingMask(Autoresizing::FlexibleSize);
    // passesOutsideTouches is read here, so changing it later does not affect this presentation.
    shield_->setPassesTouchesThrough(passesOutsideTouches_);
    std::weak_ptr<PopoverController> weak = self;
    shield_->setOnTouchDown([weak] {
        if (auto popover = weak.lock()) popover->outsideTouch();
    });
    popoverView_ = PopoverView::create({});
    // viewWillAppear comes before the views enter the window and before place() adds the content's
    // view.
    if (content_) content_->viewWillAppear(animated);
    window->addSubview(shield_);
    window->addSubview(popoverView_);
    visible_ = true;
    place();
    // The callback locks the weak reference and places the popover only while it is visible; the
    // token is reset in removeViews.
    orientationToken_ = NotificationCenter::defaultCenter().observe(
        Device::OrientationDidChangeNotification, [weak](const Notification&) {
            if (auto popover = weak.lock(); popover && popover->visible_) popover->place();
        });
    auto content = content_;
    if (!content) return;
    if (animated)
        RunLoop::main().performAfterDelay(animationDuration, [content, animated] { content->viewDidAppear(animated); });
    else content->viewDidAppear(animated);
}

void PopoverController::presentPopoverFromBarButtonItem(BarButtonItem& item, PopoverArrowDirections directions,
                                                        bool animated)
{
    // The item's view is used only when it is in a window; otherwise the popover points at a
    // 44-point square at the key window content's top left.
    if (auto view = item.view(); view && view->window()) {
        presentPopoverFromRect(view->bounds(), *view, directions, animated);
        return;
    }
    auto window = Application::shared().keyWindow();
    if (!window) {
        Log::line("PopoverController", "No window to present from");
        return;
    }
    const Rect content = window->contentFrame();
    presentPopoverFromRect({content.x(), content.y(), 44, 44}, *window, directions, animated);
}

void PopoverController::removeViews()
{
    if (shield_) shield_->removeFromSuperview();
    if (popoverView_) popoverView_->removeFromSuperview();
    // The content's view is taken out only while it is still in this popover's container, so a
    // view already moved elsewhere stays there.
    if (content_ && content_->isViewLoaded() && popoverView_ &&
        content_->view()->superview() == popoverView_->contentContainer())
        content_->view()->removeFromSuperview();
    shield_.reset();
    popoverView_.reset();
    orientationToken_.reset();
    visible_ = false;
}

void PopoverController::dismissPopoverAnimated(bool animated)
{
    // Dismissing a popover that is not visible sends no appearance calls.
    if (!visible_) return;
    auto self = shared_from_this();
    // Copied before removeViews so the delayed viewDidDisappear can still reach the content
    // controller.
    auto content = content_;
    if (content) content->viewWillDisappear(animated);
    removeViews();
    if (!content) return;
    if (animated)
        RunLoop::main().performAfterDelay(animationDuration,
                                          [content, animated] { content->viewDidDisappear(animated); });
    else content->viewDidDisappear(animated);
}

void PopoverController::outsideTouch()
{
    auto self = shared_from_this();
    auto d = delegate();
    // With no delegate the popover is always dismissed; a delegate answering false keeps it up,
    // and no did-dismiss notice follows.
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    dismissPopoverAnimated(true);
    std::weak_ptr<PopoverController> weak = self;
    // The did-dismiss notice waits for the animation and is skipped when the controller has been
    // destroyed by then.
    RunLoop::main().performAfterDelay(animationDuration, [weak] {
        auto popover = weak.lock();
        if (!popover) return;
        if (auto d = popover->delegate()) d->popoverControllerDidDismissPopover(*popover);
    });
}

} // namespace morvelt
