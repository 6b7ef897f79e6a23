#pragma once

#include "platform/ui/Image.h"

#include <optional>
#include <string>

namespace morvelt {

class PopoverContent;

// The owner of a popover button panel: titles, images and taps of its buttons. Every operation is
// optional; the defaults are what the panel does when the delegate does not implement one.
class PopoverContentDelegate {
public:
    // The button's title. Not implemented (none): the button has no title.
    virtual std::optional<std::string> textForBtnAtIndex(int index, PopoverContent& content)
    {
        (void)index, (void)content;
        return std::nullopt;
    }
    // The button's image, shown scaled to fit with its proportions kept. Not implemented: none.
    virtual ImageRef imageForBtnAtIndex(int index, PopoverContent& content)
    {
        (void)index, (void)content;
        return nullptr;
    }
    // Whether the delegate takes taps. When it does not, the buttons get no action and ignore taps.
    virtual bool implementsClickedBtnAtIndex() const { return false; }
    // A button was tapped; the delegate acts and dismisses the popover itself.
    virtual void clickedBtnAtIndex(int index, PopoverContent& content) { (void)index, (void)content; }

protected:
    ~PopoverContentDelegate() = default;
};

} // namespace morvelt
