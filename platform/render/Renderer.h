#pragma once

#include "platform/foundation/Result.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

namespace morvelt {

class Bitmap;
class GraphicsContext;
class View;

// Draws a view tree from the views' public state. For each visible view (not hidden, alpha above 0),
// back to front: its background colour (a pattern colour tiles), what its class shows (labels, image
// views with their content mode, buttons in their current state, text fields, table cells...), its own
// drawRect, then its subviews, each translated by its frame and its superview's bounds origin (the
// scroll offset). A view with alpha below 1 is composited as one layer; a view that clips to its bounds
// clips its content and subviews (to the rounded shape when it has a corner radius, which always rounds
// its background). Frames, bounds and alpha are the presentation values, so what is being animated is
// drawn where it is at the run loop's clock. Main thread only.
class Renderer {
public:
    // Draws `view` and its subtree with the view's bounds origin at the context's current origin (the
    // view's own frame origin is not applied).
    static void render(View& view, GraphicsContext& context);

    // Lays out pending changes, then draws `view` into a new bitmap of its size.
    static std::shared_ptr<Bitmap> snapshot(View& view);
    static Result<void> writePNG(View& view, const std::string& path);
};

} // namespace morvelt
