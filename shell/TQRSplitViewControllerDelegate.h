#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>

namespace morvelt {

class BarButtonItem;
class PopoverController;
class TQRSplitViewController;
class ViewController;

// Watches and constrains the split-view container. Every operation is optional: the defaults do
// nothing, and a `constrainSplitPosition` answering none means "not implemented" (the container then
// applies its own limits).
class TQRSplitViewControllerDelegate {
public:
    // The master has moved into the popover behind `barButtonItem`.
    virtual void splitViewControllerWillHideViewController(TQRSplitViewController&, ViewController& master,
                                                           BarButtonItem& barButtonItem, PopoverController& popover)
    {
        (void)master, (void)barButtonItem, (void)popover;
    }
    // The master leaves the popover; `barButtonItem` is about to be dropped.
    virtual void splitViewControllerWillShowViewController(TQRSplitViewController&, ViewController& master,
                                                           BarButtonItem& barButtonItem)
    {
        (void)master, (void)barButtonItem;
    }
    // The popover holding the master is about to open.
    virtual void splitViewControllerPopoverControllerWillPresentViewController(TQRSplitViewController&,
                                                                               PopoverController& popover,
                                                                               ViewController& master)
    {
        (void)popover, (void)master;
    }
    virtual void splitViewControllerWillChangeSplitOrientationToVertical(TQRSplitViewController&, bool vertical)
    {
        (void)vertical;
    }
    // Sent after an accepted position is stored, before the layout.
    virtual void splitViewControllerWillMoveSplitToPosition(TQRSplitViewController&, double position)
    {
        (void)position;
    }
    // The position to use for a proposed one, taken unchanged; none: not implemented.
    virtual std::optional<double> splitViewControllerConstrainSplitPosition(TQRSplitViewController&,
                                                                            double proposedPosition, Size splitViewSize)
    {
        (void)proposedPosition, (void)splitViewSize;
        return std::nullopt;
    }

protected:
    ~TQRSplitViewControllerDelegate() = default;
};

} // namespace morvelt
