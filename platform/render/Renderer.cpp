#include "platform/render/Renderer.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/render/BuiltInPainting.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/View.h"

#include <cmath>
#include <optional>

namespace morvelt {

namespace {

// `visible`: the part of the view's own bounds coordinates that a clipping ancestor lets show (none
// without a clipping ancestor). A subview wholly outside it is not drawn when nothing of it can show
// elsewhere: it clips to its bounds or has no subviews. A long scrolled grid so costs only its visible
// part.
void drawTree(View& view, GraphicsContext& context, std::optional<Rect> visible)
{
    // What moves is drawn where it is now (see View::presentationFrame).
    const double alpha = view.presentationAlpha();
    if (view.isHidden() || alpha <= 0) return;
    const Rect bounds = view.presentationBounds();
    const Rect local{0, 0, bounds.width(), bounds.height()}; // the view's rectangle, before the scroll offset
    const bool layer = alpha < 1;

    context.save();
    if (layer) context.beginTransparencyLayer();
    const double radius = view.cornerRadius();
    if (view.clipsToBounds()) {
        if (radius > 0) {
            context.beginPath();
            context.addRoundedRect(local, radius);
            context.clip();
        } else {
            context.clipToRect(local);
        }
    }
    if (!view.backgroundColor().isClear()) {
        if (radius > 0) {
            context.setFillColor(view.backgroundColor());
            context.beginPath();
            context.addRoundedRect(local, radius);
            context.fillPath();
        } else {
            context.fillRect(local, view.backgroundColor());
        }
    }
    if (view.clipsToBounds()) visible = visible ? visible->intersection(bounds) : bounds;
    context.translate(-bounds.x(), -bounds.y());

    context.save();
    paintBuiltIn(view, context);
    context.restore();
    context.save();
    view.drawRect(context, bounds);
    context.restore();

    // Without copying the list: a grid of thousands of tiles is passed over, not referenced, outside the
    // visible part. By index, so that a drawing that changes the hierarchy cannot invalidate the walk.
    const auto& subviews = view.subviewList();
    for (size_t i = 0; i < subviews.size(); ++i) {
        const View& candidate = *subviews[i];
        const Rect frame = candidate.presentationFrame();
        const bool contained = candidate.clipsToBounds() || candidate.subviewCount() == 0;
        if (visible && contained && !frame.isEmpty() && !frame.intersects(*visible)) continue;
        const std::shared_ptr<View> child = subviews[i];
        std::optional<Rect> childVisible;
        if (visible) {
            // Into the child's bounds coordinates: its frame's origin is its bounds' origin.
            const Rect childBounds = child->presentationBounds();
            childVisible = visible->offsetBy(childBounds.x() - frame.x(), childBounds.y() - frame.y());
        }
        context.save();
        context.translate(frame.x(), frame.y());
        drawTree(*child, context, childVisible);
        context.restore();
    }
    context.save();
    paintBuiltInAbove(view, context);
    context.restore();
    if (layer) context.endTransparencyLayer(alpha);
    context.restore();
}

} // namespace

void Renderer::render(View& view, GraphicsContext& context)
{
    drawTree(view, context, std::nullopt);
}

std::shared_ptr<Bitmap> Renderer::snapshot(View& view)
{
    DisplayScheduler::flush();
    const Size size = view.bounds().size;
    auto bitmap = Bitmap::create(int(std::ceil(size.width)), int(std::ceil(size.height)));
    {
        GraphicsContext context(*bitmap);
        render(view, context);
    }
    return bitmap;
}

Result<void> Renderer::writePNG(View& view, const std::string& path)
{
    return snapshot(view)->writePNG(path);
}

} // namespace morvelt
