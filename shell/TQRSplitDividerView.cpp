/*
 * Draws the divider between the panes and lets a drag move the split. Each draw reads the divider
 * style and orientation from the weakly held controller; without a controller it draws as the thin
 * style. The pane-splitter style draws a gradient across the divider's thickness, a one-point edge
 * line on each long side and a three-ridge grip. The thin and button styles fall back to the base
 * draw, which shows only the background colour, and any other value draws nothing.
 * `setAllowsDragging` ties user interaction to its flag, so moved touches arrive only while
 * dragging is allowed. Each one shifts the controller's split position by the touch's movement
 * along the split axis.
 */
#include "shell/TQRSplitDividerView.h"

#include "shell/TQRSplitViewController.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Touch.h"

namespace morvelt {

void TQRSplitDividerView::didInit()
{
    View::didInit();
    // Starts without touches, matching `allowsDragging_`'s initial false.
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
}

void TQRSplitDividerView::setAllowsDragging(bool allowsDragging)
{
    if (allowsDragging == allowsDragging_) return;
    allowsDragging_ = allowsDragging;
    // Interaction follows the flag, so a divider that may not be dragged passes its touches on.
    setUserInteractionEnabled(allowsDragging);
}

void TQRSplitDividerView::drawRect(GraphicsContext& context, const Rect& rect)
{
    auto controller = splitViewController();
    // With no controller the thin style is used, which means the plain base draw.
    const DividerStyle style = controller ? controller->dividerStyle() : DividerStyles::Thin;
    if (style == DividerStyles::Thin || style == DividerStyles::Button) {
        View::drawRect(context, rect);
        return;
    }
    // Style values other than the three known ones leave the view undrawn.
    if (style != DividerStyles::PaneSplitter) return;

    const bool vertical = controller->isVertical();
    const Rect b = bounds();
    // The gradient runs across the divider's thickness at its middle: left to right on a vertical
    // divider, top to bottom on a horizontal one.
    const Point start = vertical ? Point{b.minX(), b.midY()} : Point{b.midX(), b.minY()};
    const Point end = vertical ? Point{b.maxX(), b.midY()} : Point{b.midX(), b.maxY()};
    context.drawLinearGradient({{0, Color::white(0.988)}, {1, Color::white(0.875)}}, start, end);

    const Color edge = Color::white(0.7);
    if (vertical) {
        // One-point grey lines on the two long edges of the divider.
        context.fillRect({b.minX(), b.minY(), 1, b.height()}, edge);
        context.fillRect({b.maxX() - 1, b.minY(), 1, b.height()}, edge);
    } else {
        context.fillRect({b.minX(), b.minY(), b.width(), 1}, edge);
        context.fillRect({b.minX(), b.maxY() - 1, b.width(), 1}, edge);
    }
    drawGripThumbInRect(context, b);
}

void TQRSplitDividerView::drawGripThumbInRect(GraphicsContext& context, const Rect& rect)
{
    auto controller = splitViewController();
    // With no controller the grip is drawn upright, as for a vertical divider.
    const bool vertical = !controller || controller->isVertical();
    const Size grip = vertical ? Size{9, 30} : Size{30, 9};
    // Only `rect`'s size is used, so the grip is centred as if the rectangle started at 0,0. On a
    // vertical divider 25 wide and 700 tall, x0 = 8 and y0 = 335, and the dark ridges fall at x 8,
    // 12 and 16.
    const double x0 = (rect.width() - grip.width) / 2;
    const double y0 = (rect.height() - grip.height) / 2;
    const Color dark = Color::white(0.35);
    const Color light = Color::whiteColor();
    for (int ridge = 0; ridge < 3; ++ridge) {
        const double offset = 4.0 * ridge;
        if (vertical) {
            context.fillRect({x0 + offset, y0, 1, grip.height}, dark);
            // Each light line sits one point right of and one point below its dark ridge, which
            // gives a raised look.
            context.fillRect({x0 + offset + 1, y0 + 1, 1, grip.height}, light);
        } else {
            context.fillRect({x0, y0 + offset, grip.width, 1}, dark);
            // In the horizontal grip the light line is shifted one point left and one point down.
            context.fillRect({x0 - 1, y0 + offset + 1, grip.width, 1}, light);
        }
    }
}

void TQRSplitDividerView::touchesMoved(const TouchSet& touches, const Event& event)
{
    auto controller = splitViewController();
    // Without dragging, a controller or a touch, the event goes to the base class.
    if (!allowsDragging_ || !controller || touches.empty()) {
        View::touchesMoved(touches, event);
        return;
    }
    const auto& touch = touches.front();
    const Point now = touch->locationInView(this);
    const Point before = touch->previousLocationInView(this);
    // The delta comes from the previous location, so each move adds only its own step. Moving from
    // x 10 to x 14 on a vertical split gives +4.
    double delta = controller->isVertical() ? now.x - before.x : now.y - before.y;
    // The split position is the master pane's length, so when the master sits after the detail,
    // dragging toward the master shrinks it: +4 becomes -4.
    if (!controller->isMasterBeforeDetail()) delta = -delta;
    // `setSplitPosition` rejects a position outside its limits unless the delegate constrains it,
    // so the divider stops at the limit and does not jump.
    controller->setSplitPosition(controller->splitPosition() + delta);
}

} // namespace morvelt
