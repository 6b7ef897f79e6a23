/*
 * Converts a touch's stored window points into a view's coordinates on request; with no view, or
 * once the window is gone, the window point comes back unchanged.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Window.h"

namespace morvelt {

Point Touch::convert(Point windowPoint, const View* view) const
{
    if (!view) return windowPoint;
    auto window = window_.lock();
    if (!window) return windowPoint;
    return view->convertPointFromView(windowPoint, window.get());
}

Point Touch::locationInView(const View* view) const
{
    return convert(location_, view);
}

Point Touch::previousLocationInView(const View* view) const
{
    return convert(previous_, view);
}

} // namespace morvelt
