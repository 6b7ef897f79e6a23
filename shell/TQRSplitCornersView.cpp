/*
 * Paints the concave pieces that round the pane corners at one end of the split divider. Each
 * setter stores its value and asks for a redraw, and all but the controller setter skip an
 * unchanged value. `drawRect` reads the radius, position and colour at draw time and fills the
 * bounds with two circles of that radius cut out, which leaves only the pieces between them.
 */
#include "shell/TQRSplitCornersView.h"

#include "platform/graphics/GraphicsContext.h"

namespace morvelt {

void TQRSplitCornersView::didInit()
{
    View::didInit();
    // Redraw on every resize instead of stretching the last drawing, because the circles must keep
    // their radius.
    setContentMode(ContentMode::Redraw);
    // Touches go through to the panes and the divider beneath.
    setUserInteractionEnabled(false);
    setOpaque(false);
    setBackgroundColor(Color::clear());
}

void TQRSplitCornersView::setCornerRadius(double radius)
{
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    setNeedsDisplay();
}

void TQRSplitCornersView::setSplitViewController(std::weak_ptr<TQRSplitViewController> controller)
{
    splitViewController_ = std::move(controller);
    // The controller is stored without a comparison, so every call causes a redraw.
    setNeedsDisplay();
}

void TQRSplitCornersView::setCornersPosition(SplitCornersPosition position)
{
    if (position == cornersPosition_) return;
    cornersPosition_ = position;
    setNeedsDisplay();
}

void TQRSplitCornersView::setCornerBackgroundColor(const Color& color)
{
    if (color == cornerBackgroundColor_) return;
    cornerBackgroundColor_ = color;
    setNeedsDisplay();
}

void TQRSplitCornersView::drawRect(GraphicsContext& context, const Rect&)
{
    const double r = cornerRadius_;
    // A radius of 0 or less leaves the view transparent; the container creates these views with 0.
    if (r <= 0) return;
    // The view spans the divider plus one radius on either side; the pieces are what lies between its
    // outer edge and a quarter circle of that radius on each side of the divider.
    const Rect b = bounds();
    // Saved and restored so that the fill colour and the path do not carry over into later drawing
    // in the same context.
    context.save();
    context.setFillColor(cornerBackgroundColor_);
    context.beginPath();
    context.addRect(b);
    switch (cornersPosition_) {
    case SplitCornersPositions::LeadingVertical:
        // The circles are centred on the bottom-left and bottom-right corners. With r = 5 and a
        // 1-point divider, the view is 11 by 5 and each circle reaches 5 points inward from its
        // side.
        context.addEllipseInRect({b.minX() - r, b.minY(), 2 * r, 2 * r});
        context.addEllipseInRect({b.maxX() - r, b.minY(), 2 * r, 2 * r});
        break;
    case SplitCornersPositions::TrailingVertical:
        context.addEllipseInRect({b.minX() - r, b.maxY() - 2 * r, 2 * r, 2 * r});
        context.addEllipseInRect({b.maxX() - r, b.maxY() - 2 * r, 2 * r, 2 * r});
        break;
    case SplitCornersPositions::LeadingHorizontal:
        // Horizontal divider: the circles are centred on the right edge's top and bottom corners,
        // at x = r.
        context.addEllipseInRect({b.minX(), b.minY() - r, 2 * r, 2 * r});
        context.addEllipseInRect({b.minX(), b.maxY() - r, 2 * r, 2 * r});
        break;
    default:
        context.addEllipseInRect({b.maxX() - 2 * r, b.minY() - r, 2 * r, 2 * r});
        context.addEllipseInRect({b.maxX() - 2 * r, b.maxY() - r, 2 * r, 2 * r});
        break;
    }
    context.fillPath(true);
    context.restore();
}

} // namespace morvelt
