#pragma once

namespace morvelt {

class PopoverController;

// Questions and notices of a popover controller (held weakly). Only a dismissal by a tap outside the
// popover asks and tells; dismissals by code do neither.
class PopoverControllerDelegate {
public:
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}

protected:
    ~PopoverControllerDelegate() = default;
};

} // namespace morvelt
