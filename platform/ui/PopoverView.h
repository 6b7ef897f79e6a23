#pragma once

#include "platform/ui/View.h"

#include <string>

namespace morvelt {

// Arrow directions, platform bit values. An Up arrow points up at the anchor: the popover lies below it.
using PopoverArrowDirections = unsigned;
namespace PopoverArrowDirection {
constexpr PopoverArrowDirections Up = 1u << 0;
constexpr PopoverArrowDirections Down = 1u << 1;
constexpr PopoverArrowDirections Left = 1u << 2;
constexpr PopoverArrowDirections Right = 1u << 3;
constexpr PopoverArrowDirections Any = Up | Down | Left | Right;
constexpr PopoverArrowDirections Unknown = ~0u;
} // namespace PopoverArrowDirection

// The visible popover: background with arrow (drawn by the renderer from `backgroundStyleName()`),
// and the content controller's view inside `contentRect()`.
class PopoverView : public View {
public:
    using View::View;
    static std::shared_ptr<PopoverView> create(const Rect& frame) { return make<PopoverView>(frame); }

    const std::string& backgroundStyleName() const { return styleName_; }
    PopoverArrowDirections arrowDirection() const { return arrowDirection_; }
    // The arrow's centre along its edge, from the middle of that edge.
    double arrowOffset() const { return arrowOffset_; }
    Rect contentRect() const { return contentRect_; }
    std::shared_ptr<View> contentContainer() const { return container_; }

    void configure(const std::string& styleName, PopoverArrowDirections direction, double arrowOffset,
                   const Rect& contentRect);

protected:
    void didInit() override;

private:
    std::string styleName_;
    PopoverArrowDirections arrowDirection_ = PopoverArrowDirection::Unknown;
    double arrowOffset_ = 0;
    Rect contentRect_;
    std::shared_ptr<View> container_;
};

} // namespace morvelt
