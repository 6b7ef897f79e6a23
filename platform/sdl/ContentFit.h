#pragma once

#include "platform/graphics/Geometry.h"

namespace morvelt {

// Where content of a fixed point size appears in a target (a window, or its output in device pixels):
// scaled to fit at its aspect and centred, with bars on the two other sides. This is the placement
// SDL's logical size gives, so input maps back through the same scale.
struct ContentFit {
    double scale = 1; // target units per point
    Rect rect; // the content's rectangle in the target, in whole units as SDL places it

    static ContentFit of(Size content, Size target);
};

// The window size that shows `content` at `scale` points to a window unit, made smaller (at the same
// aspect) where that would not fit `available`. Sizes are whole units, at least one.
Size windowSizeFitting(Size content, double scale, Size available);

} // namespace morvelt
