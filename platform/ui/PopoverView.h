#pragma once

#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/View.h"

#include <optional>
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

// The arrow as drawn: the tip on the popover's edge, the base (the style's arrow base wide) on the
// panel's edge, `baseStart` at its lower coordinate along that edge.
struct PopoverArrow {
    Point tip;
    Point baseStart;
    Point baseEnd;
};

// The visible popover: background with arrow (drawn by the renderer from `backgroundStyleName()`),
// and the content controller's view inside `contentRect()`.
//
// Geometry, in this view's coordinates: the background covers the view less the arrow's reach on the
// arrow's side (`backgroundRect`); the panel lies inside it by the style's shadow insets (`panelRect`);
// the arrow sits on the panel's edge, over the background's shadow, and its tip touches the view's edge.
// The arrow's centre is kept on the straight part of that edge, clear of the rounded corners.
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

    // Call after setting the frame: `arrowOffset` is moved onto the straight part of the panel's edge.
    void configure(const std::string& styleName, PopoverArrowDirections direction, double arrowOffset,
                   const Rect& contentRect);

    Rect backgroundRect() const;
    Rect panelRect() const;
    // None when the popover has no arrow direction.
    std::optional<PopoverArrow> arrow() const;

    // How far an arrow on the `direction` side stands out of the background: its height less the shadow
    // inset it covers on that side.
    static double arrowReach(const PopoverBackgroundStyle& style, PopoverArrowDirections direction);

protected:
    void didInit() override;

private:
    bool hasArrow() const;
    // The arrow's centre along the panel's edge, clamped to the edge's straight part.
    double arrowCentre(double offset) const;

    std::string styleName_;
    PopoverArrowDirections arrowDirection_ = PopoverArrowDirection::Unknown;
    double arrowOffset_ = 0;
    Rect contentRect_;
    std::shared_ptr<View> container_;
};

} // namespace morvelt
