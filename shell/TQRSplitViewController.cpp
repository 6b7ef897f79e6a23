/*
 * Lays out a master and a detail controller side by side or stacked, with a divider view between
 * them, two corner views at the divider's ends and a divider button used by the button style.
 * `splitPosition_` is the master pane's length along the split axis and `splitWidth_` is the
 * divider's thickness; the vertical, order and per-orientation show flags decide where each frame
 * goes. Most setters store their value and call `layoutSubviews`, which computes all the frames
 * from the screen size and inserts the views in order. When the master should be hidden in the
 * current orientation, it moves into a popover opened from a bar button item handed to the
 * delegate. Appearance and rotation callbacks are forwarded to the children, and the master's
 * appearance is tracked separately because the master can enter and leave its pane while the
 * container is on screen. `setup` must run before any layout.
 */
#include "shell/TQRSplitViewController.h"

#include "shell/Notifications.h"
#include "shell/TQRSplitCornersView.h"
#include "shell/TQRSplitDividerView.h"
#include "shell/TQRSplitViewControllerDelegate.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {

// The split width and whether the divider takes drags, for the styles that set them.
struct StyleMetrics {
    // The divider's thickness in points along the split axis, stored as `splitWidth_`.
    double width;
    bool dragging;
};

// Any other style returns none, so `setDividerStyle` keeps the previous width and dragging
// setting.
std::optional<StyleMetrics> metricsForStyle(DividerStyle style)
{
    switch (style) {
    case DividerStyles::Thin: return StyleMetrics{1.0, false};
    case DividerStyles::PaneSplitter: return StyleMetrics{25.0, true};
    case DividerStyles::Button: return StyleMetrics{5.0, false};
    default: return std::nullopt;
    }
}

} // namespace

std::shared_ptr<TQRSplitViewController> TQRSplitViewController::create()
{
    // The controller is built owned by a shared pointer, which the weak self references taken
    // through `sharedController` need.
    return make<TQRSplitViewController>();
}

TQRSplitViewController::~TQRSplitViewController()
{
    // The check keeps the destructor from loading a view only in order to empty it.
    if (isViewLoaded())
        for (auto& subview : view()->subviews()) subview->removeFromSuperview();
}

void TQRSplitViewController::setup()
{
    // Two empty slots, so the master and detail lookups return null until the children are set.
    viewControllers_ = {nullptr, nullptr};
    // The divider, the gestures and the corner views refer back weakly, so they never keep the
    // container alive.
    auto weak =
        std::weak_ptr<TQRSplitViewController>(std::static_pointer_cast<TQRSplitViewController>(sharedController()));

    // Only the thickness is known now; the first layout sets the real frame.
    dividerView_ = TQRSplitDividerView::create({0, 0, splitWidth_, 0});
    dividerView_->setSplitViewController(weak);
    dividerView_->setBackgroundColor(Color::black());

    auto image = Image::named("DividerBtn.png");
    dividerBtn_ = ImageView::create(image);
    dividerBtn_->setUserInteractionEnabled(true);
    // The button is added to the view here in every style, but only the vertical button-style
    // layout positions it.
    view()->addSubview(dividerBtn_);
    auto pan = PanGestureRecognizer::create();
    pan->addAction([weak](GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->handlePanGesture(recognizer);
    });
    dividerBtn_->addGestureRecognizer(pan);
    auto tap = TapGestureRecognizer::create();
    // A double tap toggles the detail pane between closed and open; the pan either reopens it or
    // moves the split.
    tap->setNumberOfTapsRequired(2);
    tap->addAction([weak](GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->handleTapGesture(recognizer);
    });
    dividerBtn_->addGestureRecognizer(tap);
}

// Face-up, face-down and unknown orientations have no name.
std::optional<std::string> TQRSplitViewController::nameOfInterfaceOrientation(InterfaceOrientation orientation)
{
    switch (orientation) {
    case Orientation::Portrait: return "Portrait";
    case Orientation::PortraitUpsideDown: return "Portrait (Upside Down)";
    case Orientation::LandscapeRight: return "Landscape (Right)";
    case Orientation::LandscapeLeft: return "Landscape (Left)";
    default: return std::nullopt;
    }
}

bool TQRSplitViewController::isLandscape() const
{
    return Orientation::isLandscape(interfaceOrientation());
}

bool TQRSplitViewController::shouldShowMasterForInterfaceOrientation(InterfaceOrientation orientation) const
{
    return Orientation::isLandscape(orientation) ? showsMasterInLandscape_ : showsMasterInPortrait_;
}

bool TQRSplitViewController::shouldShowMaster() const
{
    return shouldShowMasterForInterfaceOrientation(interfaceOrientation());
}

bool TQRSplitViewController::isShowingMaster() const
{
    auto master = masterViewController();
    // The master counts as showing only while its view is inside this container, not inside the
    // popover. The cast is needed because `view()` is not const.
    return shouldShowMaster() && master && master->isViewLoaded() &&
        master->view()->superview() == const_cast<TQRSplitViewController*>(this)->view();
}

Size TQRSplitViewController::splitViewSizeForOrientation(InterfaceOrientation orientation) const
{
    const Screen& screen = Screen::mainScreen();
    const Size full = screen.bounds().size;
    const Size app = screen.applicationFrame().size;
    // The status bar's thickness is the larger gap between the screen and the application frame,
    // so it is found whichever way the screen reports its size. A 768 by 1024 screen with a 768 by
    // 1004 frame gives 20.
    const double statusBar = std::max(full.width - app.width, full.height - app.height);
    // Landscape swaps the screen's sides: that same screen gives 1024 by 748.
    if (Orientation::isLandscape(orientation)) return {full.height, full.width - statusBar};
    return {full.width, full.height - statusBar};
}

double TQRSplitViewController::splitExtent() const
{
    const Size size = splitViewSizeForOrientation(interfaceOrientation());
    return vertical_ ? size.width : size.height;
}

double TQRSplitViewController::clampToLimits(double position, Size size) const
{
    const double extent = vertical_ ? size.width : size.height;
    // Leaves room for the divider and a minimum-length detail. With extent 1024, minimum 100 and
    // divider 1, positions are clamped to 100..923, so 50 becomes 100 and 1000 becomes 923. If the
    // upper limit falls below the minimum, the minimum wins.
    const double upper = extent - (minViewWidth_ + splitWidth_);
    return std::max<double>(minViewWidth_, std::min(position, upper));
}

template<typename F>
void TQRSplitViewController::forwardToChildren(F&& call)
{
    // Either child may release the container's last outside reference meanwhile.
    auto keep = sharedController();
    // The master is always called before the detail; a missing child is skipped.
    if (auto master = masterViewController()) call(*master);
    if (auto detail = detailViewController()) call(*detail);
}

void TQRSplitViewController::updateMasterAppearance(bool shown)
{
    auto master = masterViewController();
    if (!master) return;
    auto keep = sharedController();
    // The master appears only while the container is appearing or on screen, the orientation shows
    // it, and its view sits in the pane and not in a popover.
    const bool containerShows = appearance_ == Appearance::Appearing || appearance_ == Appearance::On;
    const bool inPane = !hiddenPopoverController_ && master->isViewLoaded() && master->view()->superview() == view();
    const bool appears = containerShows && shown && inPane;
    const bool appeared = masterAppearance_ == Appearance::Appearing || masterAppearance_ == Appearance::On;
    if (appears && !appeared) {
        master->viewWillAppear(false);
        masterAppearance_ = Appearance::Appearing;
        if (appearance_ != Appearance::On) return; // the container's viewDidAppear completes it
        master->viewDidAppear(false);
        masterAppearance_ = Appearance::On;
    } else if (!appears && appeared) {
        // Any of those conditions lapsing takes a master that had appeared down again.
        masterDisappears();
    }
}

void TQRSplitViewController::masterDisappears()
{
    auto master = masterViewController();
    // Does nothing for a master that is already off or already going off, so repeated calls are
    // harmless.
    if (!master || masterAppearance_ == Appearance::Off || masterAppearance_ == Appearance::Disappearing) return;
    auto keep = sharedController();
    master->viewWillDisappear(false);
    masterAppearance_ = Appearance::Disappearing;
    if (appearance_ == Appearance::Disappearing) return; // the container's viewDidDisappear completes it
    master->viewDidDisappear(false);
    masterAppearance_ = Appearance::Off;
}

void TQRSplitViewController::masterLeavesTheContainer()
{
    masterDisappears();
    // Left during the container's own disappearance, it hears the rest of it now.
    if (auto master = masterViewController(); master && masterAppearance_ == Appearance::Disappearing)
        master->viewDidDisappear(false);
    // The master is left marked off in every case, so a later container appearance treats it as
    // new.
    masterAppearance_ = Appearance::Off;
}

// Layout

void TQRSplitViewController::layoutSubviewsForInterfaceOrientation(InterfaceOrientation orientation, bool)
{
    // Runs only when a layout was flagged to recheck the popover; the call clears the flag again.
    if (reconfigurePopup_) reconfigureForMasterInPopover(!shouldShowMasterForInterfaceOrientation(orientation));

    const Size size = splitViewSizeForOrientation(orientation);
    const double extent = vertical_ ? size.width : size.height;
    const double p = splitPosition_;
    const double s = splitWidth_;
    const bool shown = shouldShowMasterForInterfaceOrientation(orientation);

    double masterStart, dividerStart, detailStart, detailLength;
    if (masterBeforeDetail_) {
        // A hidden master sits just off the leading edge. With p 320, divider 1 and extent 1024:
        // shown gives master 0..320, divider 320, detail 321 with length 703; hidden gives master
        // at -321, divider at -1, detail at 0 with length 1024.
        masterStart = shown ? 0 : -(p + s);
        dividerStart = masterStart + p;
        detailStart = dividerStart + s;
        detailLength = extent - detailStart;
    } else {
        detailStart = 0;
        // Master after detail: shown gives detail 0 with length 703, divider at 703 and master at
        // 704; hidden gives the detail the full 1024 and pushes the divider and master past the
        // trailing edge.
        detailLength = shown ? extent - p - s : extent;
        dividerStart = detailLength;
        masterStart = dividerStart + s;
    }
    // Vertical splits put the panes side by side at full height; horizontal ones stack them at
    // full width.
    auto frameAlong = [&](double start, double length) -> Rect {
        if (vertical_) return {start, 0, length, size.height};
        return {0, start, size.width, length};
    };
    const Rect masterFrame = frameAlong(masterStart, p);
    const Rect dividerFrame = frameAlong(dividerStart, s);
    const Rect detailFrame = frameAlong(detailStart, detailLength);

    auto root = view();
    auto master = masterViewController();
    if (master) {
        auto masterView = master->view();
        masterView->setFrame(masterFrame);
        // A view is added only when it has no parent yet, so the existing stacking order is kept.
        if (!masterView->superview()) root->addSubview(masterView);
    }

    dividerView_->setFrame(dividerFrame);
    if (!dividerView_->superview()) root->addSubview(dividerView_);

    if (vertical_ && dividerStyle_ == DividerStyles::Button) {
        const Size button = dividerBtn_->frame().size;
        // The button is centred on the divider and straddles the bottom edge, half of its height
        // below it.
        dividerBtn_->setFrame(
            {dividerStart + s / 2 - button.width / 2, size.height - button.height / 2, button.width, button.height});
        if (!dividerBtn_->superview()) root->addSubview(dividerBtn_);
        root->bringSubviewToFront(dividerBtn_);
    }

    auto detail = detailViewController();
    if (detail) {
        auto detailView = detail->view();
        detailView->setFrame(detailFrame);
        if (detailView->superview()) {
            // A detail that already has a parent is raised within that parent; a new one goes
            // directly above the master, so it covers the master's off-screen overflow.
            detailView->superview()->bringSubviewToFront(detailView);
        } else if (master && master->view()->superview() == root) {
            root->insertSubviewAbove(detailView, master->view());
        } else {
            root->addSubview(detailView);
        }
    }

    // The corner views come after the detail so that they end up above both panes.
    layoutCornerViews(extent, p, shown, size);

    // Raised once more, because the corner views may just have been inserted above it.
    if (dividerStyle_ == DividerStyles::Button && dividerBtn_->superview() == root)
        root->bringSubviewToFront(dividerBtn_);

    // Runs after the frames are set, so the master's appearance callbacks match where it now is.
    updateMasterAppearance(shown);
}

void TQRSplitViewController::layoutCornerViews(double extent, double position, bool shown, Size size)
{
    auto root = view();
    // Both corner views are created on the first layout: index 0 is the leading end and index 1
    // the trailing end.
    if (cornerViews_.empty()) {
        auto weak =
            std::weak_ptr<TQRSplitViewController>(std::static_pointer_cast<TQRSplitViewController>(sharedController()));
        for (int i = 0; i < 2; ++i) {
            auto corners = TQRSplitCornersView::create({0, 0, 10, 10});
            corners->setSplitViewController(weak);
            corners->setCornerBackgroundColor(Color::black());
            // Radius 0, so they draw nothing until someone gives them a radius.
            corners->setCornerRadius(0);
            cornerViews_.push_back(corners);
        }
    }
    auto& leading = cornerViews_[0];
    auto& trailing = cornerViews_[1];
    if (vertical_) {
        leading->setCornersPosition(SplitCornersPositions::LeadingVertical);
        trailing->setCornersPosition(SplitCornersPositions::TrailingVertical);
        // The margins keep the leading view on the top edge and the trailing one on the bottom
        // edge as the container resizes.
        leading->setAutoresizingMask(Autoresizing::FlexibleBottomMargin);
        trailing->setAutoresizingMask(Autoresizing::FlexibleTopMargin);
    } else {
        leading->setCornersPosition(SplitCornersPositions::LeadingHorizontal);
        trailing->setCornersPosition(SplitCornersPositions::TrailingHorizontal);
        leading->setAutoresizingMask(Autoresizing::FlexibleRightMargin);
        trailing->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    }
    const double r = leading->cornerRadius();
    const double s = splitWidth_;
    // The frames start one radius before the divider. With r 0, divider 1 and p 320, master before
    // detail gives 320; master after, in a 1024 extent, gives 1024 - 321 = 703. Both match the
    // divider's start.
    const double e = (shown ? (masterBeforeDetail_ ? position : extent - (s + position)) : -s) - r;
    if (vertical_) {
        leading->setFrame({e, 0, 2 * r + s, r});
        trailing->setFrame({e, size.height - r, 2 * r + s, r});
    } else {
        leading->setFrame({0, e, r, 2 * r + s});
        trailing->setFrame({size.width - r, e, r, 2 * r + s});
    }
    // Once inserted, the corner views are only raised: leading, then trailing, so trailing ends up
    // on top.
    if (leading->superview() == root) {
        root->bringSubviewToFront(leading);
        root->bringSubviewToFront(trailing);
        return;
    }
    auto detail = detailViewController();
    if (detail && detail->view()->superview() == root) {
        // Inserting trailing and then leading directly above the detail gives the order detail,
        // leading, trailing, the same order as raising them.
        root->insertSubviewAbove(trailing, detail->view());
        root->insertSubviewAbove(leading, detail->view());
    } else {
        root->addSubview(leading);
        root->addSubview(trailing);
    }
}

void TQRSplitViewController::layoutSubviewsWithAnimation(bool animated)
{
    layoutSubviewsForInterfaceOrientation(interfaceOrientation(), animated);
}

void TQRSplitViewController::layoutSubviews()
{
    // The layout never reads its animated argument, so `true` here changes nothing.
    layoutSubviewsWithAnimation(true);
}

// Appearance and rotation

void TQRSplitViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The state is set before the master is asked, so it stops at `viewWillAppear` and
    // `viewDidAppear` completes it.
    appearance_ = Appearance::Appearing;
    if (auto detail = detailViewController()) detail->viewWillAppear(animated);
    updateMasterAppearance(shouldShowMaster());
    // Asks the layout below to move the master into or out of the popover for the orientation the
    // container appears in.
    reconfigurePopup_ = true;
    layoutSubviews();
}

void TQRSplitViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    appearance_ = Appearance::On;
    auto keep = sharedController();
    // Only a master left half-appeared by `viewWillAppear` or a layout gets the second call.
    if (auto master = masterViewController(); master && masterAppearance_ == Appearance::Appearing) {
        master->viewDidAppear(animated);
        masterAppearance_ = Appearance::On;
    }
    if (auto detail = detailViewController()) detail->viewDidAppear(animated);
}

void TQRSplitViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // The state is set first, so `masterDisappears` stops at `viewWillDisappear` and
    // `viewDidDisappear` completes it.
    appearance_ = Appearance::Disappearing;
    auto keep = sharedController();
    masterDisappears();
    if (auto detail = detailViewController()) detail->viewWillDisappear(animated);
}

void TQRSplitViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    appearance_ = Appearance::Off;
    auto keep = sharedController();
    if (auto master = masterViewController(); master && masterAppearance_ == Appearance::Disappearing) {
        master->viewDidDisappear(animated);
        masterAppearance_ = Appearance::Off;
    }
    if (auto detail = detailViewController()) detail->viewDidDisappear(animated);
}

void TQRSplitViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    // A closed detail is reopened so the limits and autoresizing are back to normal for the turn.
    // The flag is then set back to true so that `didRotateFromInterfaceOrientation` closes the
    // pane again at the new size.
    if (isDetailHidden_) {
        restoreDetailVC();
        isDetailHidden_ = true;
    } else {
        // Half of the width before the turn, kept within the limits of the size after it, so that
        // neither pane ends narrower than the minimum.
        const double half = view()->frame().width() / 2;
        // Turning from a 1024-wide view to portrait gives 512, which is then clamped to the
        // portrait limits.
        setSplitPosition(clampToLimits(half, splitViewSizeForOrientation(orientation)), true);
    }
    forwardToChildren([orientation, duration](ViewController& child) {
        child.willRotateToInterfaceOrientation(orientation, duration);
    });
}

void TQRSplitViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                                       double duration)
{
    forwardToChildren([orientation, duration](ViewController& child) {
        child.willAnimateRotationToInterfaceOrientation(orientation, duration);
    });
    // A visible popover is closed at once, before the layout decides whether the master still
    // belongs in a popover.
    if (hiddenPopoverController_ && hiddenPopoverController_->isPopoverVisible())
        hiddenPopoverController_->dismissPopoverAnimated(false);
    reconfigurePopup_ = true;
    layoutSubviewsForInterfaceOrientation(orientation, true);
}

void TQRSplitViewController::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    // Closes the pane again, this time at the width after the turn.
    if (isDetailHidden_) closeDetailVC();
    forwardToChildren(
        [fromOrientation](ViewController& child) { child.didRotateFromInterfaceOrientation(fromOrientation); });
}

void TQRSplitViewController::willAnimateFirstHalfOfRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                                                  double duration)
{
    forwardToChildren([orientation, duration](ViewController& child) {
        child.willAnimateFirstHalfOfRotationToInterfaceOrientation(orientation, duration);
    });
}

void TQRSplitViewController::didAnimateFirstHalfOfRotationToInterfaceOrientation(InterfaceOrientation orientation)
{
    forwardToChildren([orientation](ViewController& child) {
        child.didAnimateFirstHalfOfRotationToInterfaceOrientation(orientation);
    });
}

void TQRSplitViewController::willAnimateSecondHalfOfRotationFromInterfaceOrientation(InterfaceOrientation orientation,
                                                                                     double duration)
{
    forwardToChildren([orientation, duration](ViewController& child) {
        child.willAnimateSecondHalfOfRotationFromInterfaceOrientation(orientation, duration);
    });
}

// The master's popover

void TQRSplitViewController::dismissVisiblePopover()
{
    if (hiddenPopoverController_ && hiddenPopoverController_->isPopoverVisible())
        hiddenPopoverController_->dismissPopoverAnimated(false);
}

void TQRSplitViewController::reconfigureForMasterInPopover(bool inPopover)
{
    // The flag is cleared first, so every call uses up a pending request whether or not anything
    // changes.
    reconfigurePopup_ = false;
    auto master = masterViewController();
    // Nothing happens without a master, or when the master is already where it is asked to be.
    if ((inPopover && hiddenPopoverController_) || (!inPopover && !hiddenPopoverController_) || !master) return;

    if (inPopover && !hiddenPopoverController_ && !barButtonItem_) {
        masterDisappears();
        // The container is deliberately not the popover's delegate: a popover closed by a tap outside
        // keeps the master in it.
        hiddenPopoverController_ = PopoverController::create(master);
        // The bar button holds the container weakly, so the item kept by the delegate cannot keep
        // the container alive.
        std::weak_ptr<TQRSplitViewController> weak =
            std::static_pointer_cast<TQRSplitViewController>(sharedController());
        barButtonItem_ = BarButtonItem::create(L("Master"), BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
            if (auto self = weak.lock()) self->showMasterPopover();
        });
        // The delegate gets the item and the popover to put the button in its toolbar.
        if (auto d = delegate())
            d->splitViewControllerWillHideViewController(*this, *master, *barButtonItem_, *hiddenPopoverController_);
    } else if (!inPopover && barButtonItem_) {
        // A popover never shown holds no view; a shown one gives the master's view up when dismissed.
        dismissVisiblePopover();
        // The popover is dropped first, then the delegate is told while `item` keeps the button
        // alive for the call, and only then is the button released.
        hiddenPopoverController_.reset();
        auto item = barButtonItem_;
        if (auto d = delegate()) d->splitViewControllerWillShowViewController(*this, *master, *item);
        barButtonItem_.reset();
        if (master->isViewLoaded()) {
            auto masterView = master->view();
            // The master's view is taken out of the popover's view so that the next layout adds it
            // back into the pane.
            if (auto parent = masterView->superview(); parent && parent != view()) masterView->removeFromSuperview();
        }
        // Its view never left the container unless the popover was opened: back in its pane, the
        // master appears again (the layouts that follow keep it so).
        updateMasterAppearance(shouldShowMaster());
    }
}

void TQRSplitViewController::popoverControllerDidDismissPopover(PopoverController&)
{
    // Treats a dismissal as the master going back into its pane and drops the popover and its
    // button.
    reconfigureForMasterInPopover(false);
}

void TQRSplitViewController::notePopoverDismissed()
{
    // Lets code outside the popover report a dismissal; without a popover it does nothing.
    if (hiddenPopoverController_) popoverControllerDidDismissPopover(*hiddenPopoverController_);
}

void TQRSplitViewController::showMasterPopover()
{
    // Nothing happens without a popover or while it is already showing.
    if (!hiddenPopoverController_ || hiddenPopoverController_->isPopoverVisible()) return;
    auto popover = hiddenPopoverController_;
    // The delegate hears of the presentation before it happens.
    if (auto d = delegate(); d && masterViewController())
        d->splitViewControllerPopoverControllerWillPresentViewController(*this, *popover, *masterViewController());
    // The popover is presented only when a bar button item exists to anchor it.
    if (barButtonItem_) popover->presentPopoverFromBarButtonItem(*barButtonItem_, PopoverArrowDirection::Any, true);
}

// Toggles and flags

void TQRSplitViewController::hideArrangementViews()
{
    // Before the first layout there are no corner views, and nothing is hidden.
    if (cornerViews_.empty()) return;
    for (auto& corners : cornerViews_) corners->setHidden(true);
    dividerView_->setHidden(true);
}

void TQRSplitViewController::arrangementAnimationDidStop()
{
    if (cornerViews_.empty()) return;
    for (auto& corners : cornerViews_) corners->setHidden(false);
    dividerView_->setHidden(false);
}

namespace {

// Runs `change` inside the named animation, whose end shows the arrangement views again.
template<typename Change>
void animateArrangement(const std::shared_ptr<TQRSplitViewController>& self, const char* name, Change&& change,
                        void (TQRSplitViewController::*didStop)())
{
    // Held weakly, so an animation that ends after the controller is gone does nothing.
    std::weak_ptr<TQRSplitViewController> weak = self;
    Animation::beginAnimations(name);
    Animation::setAnimationDidStop([weak, didStop](const std::string&, bool) {
        if (auto strong = weak.lock()) ((*strong).*didStop)();
    });
    change();
    Animation::commitAnimations();
}

} // namespace

void TQRSplitViewController::toggleSplitOrientation()
{
    // With the master hidden or in its popover, the change is applied at once without animation.
    if (!isShowingMaster()) {
        setVertical(!vertical_);
        return;
    }
    // The divider and corner views are hidden while the panes move and are shown again when the
    // animation stops.
    hideArrangementViews();
    animateArrangement(
        std::static_pointer_cast<TQRSplitViewController>(sharedController()), "ChangeSplitOrientation",
        [this] { setVertical(!vertical_); }, &TQRSplitViewController::arrangementAnimationDidStop);
}

void TQRSplitViewController::toggleMasterBeforeDetail()
{
    if (!isShowingMaster()) {
        setMasterBeforeDetail(!masterBeforeDetail_);
        return;
    }
    hideArrangementViews();
    animateArrangement(
        std::static_pointer_cast<TQRSplitViewController>(sharedController()), "ChangeSubviewsOrder",
        [this] { setMasterBeforeDetail(!masterBeforeDetail_); }, &TQRSplitViewController::arrangementAnimationDidStop);
}

void TQRSplitViewController::toggleMasterView()
{
    // A master that is not in its pane is first taken back out of the popover and laid out; the
    // show flag of the current orientation is then flipped inside an animation.
    dismissVisiblePopover();
    if (!isShowingMaster()) {
        reconfigurePopup_ = true;
        reconfigureForMasterInPopover(false);
        layoutSubviews();
    }
    Animation::beginAnimations("toggleMaster");
    if (isLandscape()) setShowsMasterInLandscape(!showsMasterInLandscape_);
    else setShowsMasterInPortrait(!showsMasterInPortrait_);
    Animation::commitAnimations();
}

void TQRSplitViewController::setShowsMasterInPortrait(bool flag)
{
    if (flag == showsMasterInPortrait_) return;
    showsMasterInPortrait_ = flag;
    // A change for the other orientation is only stored and takes effect at that orientation's
    // next layout.
    if (isLandscape()) return;
    dismissVisiblePopover();
    reconfigurePopup_ = true;
    layoutSubviews();
}

void TQRSplitViewController::setShowsMasterInLandscape(bool flag)
{
    if (flag == showsMasterInLandscape_) return;
    showsMasterInLandscape_ = flag;
    if (!isLandscape()) return;
    dismissVisiblePopover();
    reconfigurePopup_ = true;
    layoutSubviews();
}

void TQRSplitViewController::setVertical(bool flag)
{
    if (flag == vertical_) return;
    dismissVisiblePopover();
    vertical_ = flag;
    // The delegate hears of the change after it is stored and before the views move.
    if (auto d = delegate()) d->splitViewControllerWillChangeSplitOrientationToVertical(*this, flag);
    layoutSubviews();
}

void TQRSplitViewController::setMasterBeforeDetail(bool flag)
{
    if (flag == masterBeforeDetail_) return;
    dismissVisiblePopover();
    masterBeforeDetail_ = flag;
    // With the master hidden, the new order waits for the next layout.
    if (isShowingMaster()) layoutSubviews();
}

// The split

void TQRSplitViewController::setSplitPosition(double position)
{
    const Size size = splitViewSizeForOrientation(interfaceOrientation());
    std::optional<double> constrained;
    // A value returned by the delegate is used as it is, with no equality or limit check.
    if (auto d = delegate()) constrained = d->splitViewControllerConstrainSplitPosition(*this, position, size);
    if (constrained) {
        position = *constrained;
    } else {
        const double extent = vertical_ ? size.width : size.height;
        // Without a delegate value, an unchanged or out-of-limit position is ignored entirely: no
        // layout and no notification.
        if (position == splitPosition_ || position < minViewWidth_ || position > extent - (minViewWidth_ + splitWidth_))
            return;
    }
    dismissVisiblePopover();
    splitPosition_ = position;
    if (auto d = delegate()) d->splitViewControllerWillMoveSplitToPosition(*this, position);
    if (isShowingMaster()) layoutSubviews();
    // The notification is posted for every accepted change, even while the master is hidden.
    NotificationCenter::defaultCenter().post(CHANGE_SPLIT_POSITION_NOTIFICATION, this);
}

void TQRSplitViewController::setSplitPosition(double position, bool animated)
{
    // The change is animated only when the master is visible to show it.
    const bool animate = animated && isShowingMaster();
    if (animate) Animation::beginAnimations("SplitPosition");
    setSplitPosition(position);
    if (animate) Animation::commitAnimations();
}

void TQRSplitViewController::setSplitWidth(double width)
{
    // A negative or unchanged width is ignored.
    if (width == splitWidth_ || width < 0) return;
    splitWidth_ = width;
    if (isShowingMaster()) layoutSubviews();
}

// Children

void TQRSplitViewController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers)
{
    if (controllers == viewControllers_) return;
    // The master hears its disappearance before its view is removed.
    masterLeavesTheContainer();
    for (auto& old : viewControllers_)
        if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    viewControllers_.clear();
    // With fewer than two controllers both slots stay empty and an error is logged; the layout
    // then has no children.
    if (controllers.size() >= 2) {
        // Each setter lays out on its own, and the call below lays out once more.
        setMasterViewController(controllers[0]);
        setDetailViewController(controllers[1]);
    } else {
        Log::line("TQRSplitViewController",
                  "Error: TQRSplitViewController requires 2 view-controllers. "
                  "(setViewControllers:)");
    }
    layoutSubviews();
}

std::shared_ptr<ViewController> TQRSplitViewController::masterViewController() const
{
    return viewControllers_.empty() ? nullptr : viewControllers_[0];
}

std::shared_ptr<ViewController> TQRSplitViewController::detailViewController() const
{
    return viewControllers_.size() < 2 ? nullptr : viewControllers_[1];
}

void TQRSplitViewController::setMasterViewController(const std::shared_ptr<ViewController>& master)
{
    if (!viewControllers_.empty() && viewControllers_[0] == master) return;
    // The outgoing master completes its disappearance first.
    masterLeavesTheContainer();
    if (viewControllers_.empty()) viewControllers_.push_back(master);
    else viewControllers_[0] = master;
    layoutSubviews();
}

void TQRSplitViewController::setDetailViewController(const std::shared_ptr<ViewController>& detail)
{
    // A null detail is ignored, so the detail can never be cleared here.
    if (!detail) return;
    // A null master placeholder lets the detail take slot 1.
    if (viewControllers_.empty()) viewControllers_.push_back(nullptr);
    if (viewControllers_.size() < 2) {
        viewControllers_.push_back(detail);
    } else {
        if (viewControllers_[1] == detail) return;
        viewControllers_[1] = detail;
    }
    layoutSubviews();
}

// The divider

void TQRSplitViewController::setDividerView(const std::shared_ptr<TQRSplitDividerView>& divider)
{
    // A null or unchanged divider is ignored; a new one replaces the old one in the view at the
    // next layout.
    if (!divider || divider == dividerView_) return;
    if (dividerView_) dividerView_->removeFromSuperview();
    dividerView_ = divider;
    dividerView_->setSplitViewController(std::static_pointer_cast<TQRSplitViewController>(sharedController()));
    dividerView_->setBackgroundColor(Color::black());
    if (isShowingMaster()) layoutSubviews();
}

bool TQRSplitViewController::allowsDraggingDivider() const
{
    return dividerView_ && dividerView_->allowsDragging();
}

void TQRSplitViewController::setAllowsDraggingDivider(bool flag)
{
    // Without a divider view the flag has nothing to store it and stays false.
    if (dividerView_ && dividerView_->allowsDragging() != flag) dividerView_->setAllowsDragging(flag);
}

void TQRSplitViewController::setDividerStyle(DividerStyle style)
{
    dismissVisiblePopover();
    dividerStyle_ = style;
    // An unknown style keeps the previous width and dragging setting but is still stored.
    if (auto metrics = metricsForStyle(style)) {
        splitWidth_ = metrics->width;
        setAllowsDraggingDivider(metrics->dragging);
    }
    // The divider's drawing depends on the style, so it is redrawn even when its frame stays the
    // same.
    dividerView_->setNeedsDisplay();
    for (auto& corners : cornerViews_) corners->setCornerRadius(0);
    layoutSubviews();
}

void TQRSplitViewController::setDividerStyle(DividerStyle style, bool animated)
{
    const bool animate = animated && isShowingMaster();
    if (animate) Animation::beginAnimations("DividerStyle");
    setDividerStyle(style);
    if (animate) Animation::commitAnimations();
}

// The detail pane

std::shared_ptr<View> TQRSplitViewController::detailScreenView() const
{
    auto detail = detailViewController();
    if (!detail) return nullptr;
    std::shared_ptr<ViewController> screen = detail;
    // For a navigation stack this is the screen on top of it; otherwise it is the detail's own
    // view.
    if (auto stack = std::dynamic_pointer_cast<NavigationController>(detail))
        if (auto visible = stack->visibleViewController()) screen = visible;
    return screen->view();
}

std::vector<std::shared_ptr<View>> TQRSplitViewController::detailScreenSubviews() const
{
    auto screen = detailScreenView();
    return screen ? screen->subviews() : std::vector<std::shared_ptr<View>>{};
}

void TQRSplitViewController::closeDetailVC()
{
    autoresizingMasks_.clear();
    auto screen = detailScreenView();
    // The squeezed screen and its size are remembered so that `unsqueezeDetailScreen` can undo
    // exactly this squeeze.
    squeezedScreen_ = screen;
    sizeBeforeClose_ = screen ? screen->bounds().size : Size{};
    for (auto& subview : detailScreenSubviews()) {
        autoresizingMasks_.push_back(subview->autoresizingMask());
        // The exclusive-or flips flexible width: subviews that stretched stop, and any that did
        // not start. The saved masks are what undo it.
        subview->setAutoresizingMask(subview->autoresizingMask() ^ Autoresizing::FlexibleWidth);
    }
    previousSplitPosition_ = splitPosition_;
    // This makes the upper limit extent - closedDetailWidth, the same as the target below, so that
    // `setSplitPosition`'s limit check lets the narrow pane through. The int conversion drops any
    // fraction.
    minViewWidth_ = int(closedDetailWidth - splitWidth_);
    setSplitPosition(view()->bounds().width() - closedDetailWidth, true);
    isDetailHidden_ = true;
}

void TQRSplitViewController::unsqueezeDetailScreen()
{
    auto screen = detailScreenView();
    // Undone only for the same screen that was squeezed; if another screen is now visible, nothing
    // changes.
    if (!screen || screen != squeezedScreen_.lock()) return;
    squeezedScreen_.reset();
    // Undone with the masks it was done with, the squeeze gives back the layout of the size the pane
    // was closed at. The masks then scale it to the closed size and, with the move, to the new one;
    // their arithmetic composes, so the result is the layout of that new size, whatever it is.
    const Rect closed = screen->frame();
    screen->setFrame({closed.origin, sizeBeforeClose_});
    auto subviews = screen->subviews();
    for (size_t i = 0; i < subviews.size() && i < autoresizingMasks_.size(); ++i)
        subviews[i]->setAutoresizingMask(autoresizingMasks_[i]);
    screen->setFrame(closed);
}

void TQRSplitViewController::restoreDetailVC()
{
    isDetailHidden_ = false;
    // Restores the normal minimum so that later positions are clamped as usual.
    minViewWidth_ = defaultMinViewWidth;
    // The contents follow the pane only once they stretch again: the pane may reopen at another width
    // than it closed at (closed in landscape, turned, opened in portrait).
    unsqueezeDetailScreen();
    // The position of before the close may lie outside the limits of the present size (closed in
    // landscape, opened in portrait); the nearest allowed one opens the pane.
    setSplitPosition(clampToLimits(previousSplitPosition_, splitViewSizeForOrientation(interfaceOrientation())), true);
    auto subviews = detailScreenSubviews();
    // The saved masks are applied again by position to the screen's subviews as they are after the
    // move.
    for (size_t i = 0; i < subviews.size() && i < autoresizingMasks_.size(); ++i)
        subviews[i]->setAutoresizingMask(autoresizingMasks_[i]);
}

void TQRSplitViewController::handleTapGesture(GestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureState::Ended) return;
    // The pane counts as closed only when the split is exactly at the closed position.
    if (splitPosition_ == view()->bounds().width() - closedDetailWidth) restoreDetailVC();
    else closeDetailVC();
}

void TQRSplitViewController::handlePanGesture(GestureRecognizer& recognizer)
{
    // While the detail is closed, any pan reopens it and its movement is ignored.
    if (isDetailHidden_) {
        restoreDetailVC();
        return;
    }
    // The split follows the finger's x in the container's coordinates, within `setSplitPosition`'s
    // limits.
    if (recognizer.state() == GestureState::Changed) setSplitPosition(recognizer.locationInView(view().get()).x);
}

} // namespace morvelt
