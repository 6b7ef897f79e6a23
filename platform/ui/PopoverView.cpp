/*
 * Lays out a popover's background, panel and arrow from a named background style. configure stores
 * the style, direction and content rect, then clamps the arrow offset through arrowCentre, which
 * reads panelRect, backgroundRect and arrowReach. All of these work from the current bounds, so
 * the frame must be set before configure; a later change of bounds does not clamp the offset
 * again.
 */
#include "platform/ui/PopoverView.h"

#include <algorithm>

namespace morvelt {

// The container clips, so the content view never draws outside the content rect that configure
// gives it.
void PopoverView::didInit()
{
    View::didInit();
    container_ = View::create();
    container_->setClipsToBounds(true);
    addSubview(container_);
}

void PopoverView::configure(const std::string& styleName, PopoverArrowDirections direction, double arrowOffset,
                            const Rect& contentRect)
{
    // Style and direction are stored first because arrowCentre reads both through panelRect.
    styleName_ = styleName;
    arrowDirection_ = direction;
    contentRect_ = contentRect;
    const bool alongX = direction == PopoverArrowDirection::Up || direction == PopoverArrowDirection::Down;
    const double middle = alongX ? bounds().midX() : bounds().midY();
    // Example for an Up arrow, with bounds 0 to 320 wide, shadow insets of 10, corner radius 8 and
    // arrow base 20. The panel spans x 10 to 310, and its straight part 28 to 292. An offset of
    // 200 asks for 360, clamps to 292, and 132 is stored. With no arrow the offset is kept as
    // given.
    arrowOffset_ = hasArrow() ? arrowCentre(middle + arrowOffset) - middle : arrowOffset;
    container_->setFrame(contentRect);
    setNeedsDisplay();
}

// Any, Unknown and combined bits have no reach. Example: arrow height 13 over a top shadow inset
// of 5 stands out 8; a shadow deeper than the arrow gives 0, not a negative reach.
double PopoverView::arrowReach(const PopoverBackgroundStyle& style, PopoverArrowDirections direction)
{
    const EdgeInsets& s = style.shadowInsets;
    double covered = 0;
    switch (direction) {
    case PopoverArrowDirection::Up: covered = s.top; break;
    case PopoverArrowDirection::Down: covered = s.bottom; break;
    case PopoverArrowDirection::Left: covered = s.left; break;
    case PopoverArrowDirection::Right: covered = s.right; break;
    default: return 0;
    }
    return std::max(0.0, style.arrowHeight - covered);
}

bool PopoverView::hasArrow() const
{
    switch (arrowDirection_) {
    case PopoverArrowDirection::Up:
    case PopoverArrowDirection::Down:
    case PopoverArrowDirection::Left:
    case PopoverArrowDirection::Right: return true;
    default: return false;
    }
}

Rect PopoverView::backgroundRect() const
{
    const Rect b = bounds();
    const double reach = arrowReach(PopoverBackgroundStyles::style(styleName_), arrowDirection_);
    switch (arrowDirection_) {
    case PopoverArrowDirection::Up: return {b.x(), b.y() + reach, b.width(), b.height() - reach};
    case PopoverArrowDirection::Down: return {b.x(), b.y(), b.width(), b.height() - reach};
    case PopoverArrowDirection::Left: return {b.x() + reach, b.y(), b.width() - reach, b.height()};
    case PopoverArrowDirection::Right: return {b.x(), b.y(), b.width() - reach, b.height()};
    default: return b;
    }
}

Rect PopoverView::panelRect() const
{
    return backgroundRect().inset(PopoverBackgroundStyles::style(styleName_).shadowInsets);
}

double PopoverView::arrowCentre(double centre) const
{
    const auto& style = PopoverBackgroundStyles::style(styleName_);
    const Rect panel = panelRect();
    const bool alongX = arrowDirection_ == PopoverArrowDirection::Up || arrowDirection_ == PopoverArrowDirection::Down;
    const double start = alongX ? panel.minX() : panel.minY();
    const double end = alongX ? panel.maxX() : panel.maxY();
    const double low = start + style.cornerRadius + style.arrowBase / 2;
    const double high = end - style.cornerRadius - style.arrowBase / 2;
    if (low > high) return (start + end) / 2; // too short for the arrow beside the corners: the middle
    return std::clamp(centre, low, high);
}

// When the arrow height is at least the shadow inset on its side, the panel edge lies a full arrow
// height inside the view, so the tip lands on the view's edge. The default case is Right, the only
// direction hasArrow leaves.
std::optional<PopoverArrow> PopoverView::arrow() const
{
    if (!hasArrow()) return std::nullopt;
    const auto& style = PopoverBackgroundStyles::style(styleName_);
    const Rect panel = panelRect();
    const double h = style.arrowHeight, half = style.arrowBase / 2;
    const Rect b = bounds();
    switch (arrowDirection_) {
    case PopoverArrowDirection::Up: {
        const double x = b.midX() + arrowOffset_;
        return PopoverArrow{{x, panel.minY() - h}, {x - half, panel.minY()}, {x + half, panel.minY()}};
    }
    case PopoverArrowDirection::Down: {
        const double x = b.midX() + arrowOffset_;
        return PopoverArrow{{x, panel.maxY() + h}, {x - half, panel.maxY()}, {x + half, panel.maxY()}};
    }
    case PopoverArrowDirection::Left: {
        const double y = b.midY() + arrowOffset_;
        return PopoverArrow{{panel.minX() - h, y}, {panel.minX(), y - half}, {panel.minX(), y + half}};
    }
    default: {
        const double y = b.midY() + arrowOffset_;
        return PopoverArrow{{panel.maxX() + h, y}, {panel.maxX(), y - half}, {panel.maxX(), y + half}};
    }
    }
}

} // namespace morvelt
