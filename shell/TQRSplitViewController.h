#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/PopoverControllerDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class BarButtonItem;
class GestureRecognizer;
class ImageView;
class PopoverController;
class TQRSplitCornersView;
class TQRSplitDividerView;
class TQRSplitViewControllerDelegate;

// The divider's look and behaviour.
using DividerStyle = int;
namespace DividerStyles {
constexpr DividerStyle Thin = 0; // 1 point, plain
constexpr DividerStyle PaneSplitter = 1; // 25 points, a gradient with a grip; dragging moves the split
constexpr DividerStyle Button = 2; // 5 points, plain, with the divider button that closes the detail pane
// Another value is stored, redraws and lays out, but keeps the width and the dragging flag.
} // namespace DividerStyles

// The iPad container: two child screens, the master and the detail, with a divider between them,
// side by side (vertical) or stacked, in either order. When the master must not be shown in the
// current orientation it lives in a popover opened from a "Master" bar button item.
//
// With divider style 2 a button sits at the lower end of the divider: dragging it moves the split; a
// double tap closes the detail pane to a strip of 50 points less the divider at the trailing edge, or
// opens it again at the position it had. Panes are at least 300 points wide (the detail strip less while
// closed). Every accepted split position is posted as CHANGE_SPLIT_POSITION_NOTIFICATION with the
// container as sender. Each turn of the device moves the split to half the width.
//
// The view exists from creation on. Main thread only.
class TQRSplitViewController : public ViewController, public PopoverControllerDelegate {
public:
    static std::shared_ptr<TQRSplitViewController> create();
    ~TQRSplitViewController() override;

    // "Portrait", "Portrait (Upside Down)", "Landscape (Right)", "Landscape (Left)"; none for another code.
    static std::optional<std::string> nameOfInterfaceOrientation(InterfaceOrientation orientation);
    bool isLandscape() const;
    bool shouldShowMasterForInterfaceOrientation(InterfaceOrientation orientation) const;
    bool shouldShowMaster() const;
    // Shown in this orientation, and the master's view is in the container's view.
    bool isShowingMaster() const;

    // The full size of the container in an orientation: the screen less the status bar.
    Size splitViewSizeForOrientation(InterfaceOrientation orientation) const;
    // The layout; `animated` changes nothing in it (an open animation block around the call animates).
    void layoutSubviewsForInterfaceOrientation(InterfaceOrientation orientation, bool animated);
    void layoutSubviewsWithAnimation(bool animated);
    void layoutSubviews();

    void reconfigureForMasterInPopover(bool inPopover);
    void notePopoverDismissed();

    void toggleSplitOrientation();
    void toggleMasterBeforeDetail();
    void toggleMasterView();
    // The "Master" button's action.
    void showMasterPopover();

    std::shared_ptr<TQRSplitViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TQRSplitViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool showsMasterInPortrait() const { return showsMasterInPortrait_; }
    void setShowsMasterInPortrait(bool flag);
    bool showsMasterInLandscape() const { return showsMasterInLandscape_; }
    void setShowsMasterInLandscape(bool flag);

    bool isVertical() const { return vertical_; }
    void setVertical(bool flag);
    bool isMasterBeforeDetail() const { return masterBeforeDetail_; }
    void setMasterBeforeDetail(bool flag);

    double splitPosition() const { return splitPosition_; }
    void setSplitPosition(double position);
    void setSplitPosition(double position, bool animated);
    double splitWidth() const { return splitWidth_; }
    void setSplitWidth(double width);

    // Both slots, master then detail; an empty slot holds none.
    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return viewControllers_; }
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers);
    std::shared_ptr<ViewController> masterViewController() const;
    void setMasterViewController(const std::shared_ptr<ViewController>& master);
    std::shared_ptr<ViewController> detailViewController() const;
    void setDetailViewController(const std::shared_ptr<ViewController>& detail);

    std::shared_ptr<TQRSplitDividerView> dividerView() const { return dividerView_; }
    void setDividerView(const std::shared_ptr<TQRSplitDividerView>& divider);
    bool allowsDraggingDivider() const;
    void setAllowsDraggingDivider(bool flag);

    DividerStyle dividerStyle() const { return dividerStyle_; }
    void setDividerStyle(DividerStyle style);
    void setDividerStyle(DividerStyle style, bool animated);

    // The two corner views; empty before the first layout.
    const std::vector<std::shared_ptr<TQRSplitCornersView>>& cornerViews() const { return cornerViews_; }

    // The divider button's gestures.
    void handlePanGesture(GestureRecognizer& recognizer);
    void handleTapGesture(GestureRecognizer& recognizer);

    // Opens the detail pane at its position of before it closed (kept within the current limits), and
    // closes it to the strip at the trailing edge.
    void restoreDetailVC();
    void closeDetailVC();
    bool isDetailHidden() const { return isDetailHidden_; }
    // Stores the flag and nothing more.
    void setIsDetailHidden(bool hidden) { isDetailHidden_ = hidden; }

    // For tests and for the other panes.
    std::shared_ptr<ImageView> dividerButton() const { return dividerBtn_; }
    std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_; }
    std::shared_ptr<PopoverController> hiddenPopoverController() const { return hiddenPopoverController_; }
    int minViewWidth() const { return minViewWidth_; }
    double previousSplitPosition() const { return previousSplitPosition_; }

    static constexpr int defaultMinViewWidth = 300;
    // The width of the container less this is the split position of a closed detail pane.
    static constexpr double closedDetailWidth = 50;

    // ViewController
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;
    void willAnimateFirstHalfOfRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                              double duration) override;
    void didAnimateFirstHalfOfRotationToInterfaceOrientation(InterfaceOrientation orientation) override;
    void willAnimateSecondHalfOfRotationFromInterfaceOrientation(InterfaceOrientation orientation,
                                                                 double duration) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // PopoverControllerDelegate
    void popoverControllerDidDismissPopover(PopoverController& popover) override;

protected:
    TQRSplitViewController() = default;
    // Makes a container of a subclass and sets it up.
    template<typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args)
    {
        std::shared_ptr<T> controller(new T(std::forward<Args>(args)...));
        controller->setup();
        return controller;
    }

private:
    void setup();
    void dismissVisiblePopover();
    // The full width (side by side) or height (stacked) in the current orientation.
    double splitExtent() const;
    // The pane limits for a size: [minViewWidth, extent - (minViewWidth + split width)].
    double clampToLimits(double position, Size size) const;
    void layoutCornerViews(double extent, double position, bool shown, Size size);
    // The end of the two arrangement animations: corner views and divider show again.
    void arrangementAnimationDidStop();
    void hideArrangementViews();
    // Calls `call` on the master and on the detail.
    template<typename F>
    void forwardToChildren(F&& call);
    // Brings the master's appearance in line with where it stands: it has appeared exactly while the
    // container is on screen and the master sits in its pane (`shown`, not in the popover). Each change
    // sends the matching pair of calls once; a change during the container's own appearance or
    // disappearance sends only the first half, the container's second callback sends the other.
    void updateMasterAppearance(bool shown);
    // The master leaves the screen: it hears the disappearance that its appearance calls for, if any.
    void masterDisappears();
    // The master is taken out of its slot: its disappearance is completed at once.
    void masterLeavesTheContainer();
    // The view of the detail stack's visible screen; none without a detail.
    std::shared_ptr<View> detailScreenView() const;
    std::vector<std::shared_ptr<View>> detailScreenSubviews() const;
    // Lays the closed pane's screen out again as at its close, then gives its subviews their masks back
    // and returns the screen to its closed size, so that the move that follows stretches them to any
    // width the pane reopens at.
    void unsqueezeDetailScreen();

    bool showsMasterInPortrait_ = false;
    bool showsMasterInLandscape_ = true;
    double splitWidth_ = 1.0;
    std::weak_ptr<TQRSplitViewControllerDelegate> delegate_;
    bool vertical_ = true;
    bool masterBeforeDetail_ = true;
    std::vector<std::shared_ptr<ViewController>> viewControllers_;
    std::shared_ptr<BarButtonItem> barButtonItem_;
    std::shared_ptr<PopoverController> hiddenPopoverController_;
    std::shared_ptr<TQRSplitDividerView> dividerView_;
    std::vector<std::shared_ptr<TQRSplitCornersView>> cornerViews_;
    double splitPosition_ = 320.0;
    bool reconfigurePopup_ = false;
    DividerStyle dividerStyle_ = DividerStyles::Thin;
    std::shared_ptr<ImageView> dividerBtn_;
    int minViewWidth_ = defaultMinViewWidth;
    std::vector<AutoresizingMask> autoresizingMasks_;
    // The closed pane's screen and its size just before the close.
    std::weak_ptr<View> squeezedScreen_;
    Size sizeBeforeClose_;
    double previousSplitPosition_ = 0;
    bool isDetailHidden_ = false;
    // Where the container and its master stand between the appearance callbacks.
    enum class Appearance { Off, Appearing, On, Disappearing };
    Appearance appearance_ = Appearance::Off;
    Appearance masterAppearance_ = Appearance::Off;
};

} // namespace morvelt
