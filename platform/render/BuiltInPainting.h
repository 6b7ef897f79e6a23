#pragma once

// Internal to platform/render: what the platform's own view classes show, painted from their public
// state, in the view's coordinates (bounds origin included), before the view's own drawRect.

namespace morvelt {

class GraphicsContext;
class View;

void paintBuiltIn(View& view, GraphicsContext& context);
// What the platform's classes show above their subviews (a cell's standard accessory and separator).
void paintBuiltInAbove(View& view, GraphicsContext& context);

} // namespace morvelt
