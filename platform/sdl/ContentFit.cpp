/*
 * Fits content of a fixed size into a target by one uniform scale, the smaller of the two axis
 * ratios. It then rounds the shown size and the centring offsets down to whole units.
 */
#include "platform/sdl/ContentFit.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {
// Whole units below `value`, forgiving the rounding of a scale that fits exactly.
double wholeUnits(double value)
{
    // The 1e-6 keeps a product such as 767.9999999 from dropping to 767.
    return std::floor(value + 1e-6);
}
} // namespace

ContentFit ContentFit::of(Size content, Size target)
{
    // Empty content gives the default fit. For example, 320 x 480 into 1024 x 768 gives scale
    // min(3.2, 1.6) = 1.6, shown as 512 x 768 at x 256, y 0.
    if (content.width <= 0 || content.height <= 0) return {};
    const double scale = std::min(target.width / content.width, target.height / content.height);
    const Size shown{wholeUnits(content.width * scale), wholeUnits(content.height * scale)};
    return {scale,
            {wholeUnits((target.width - shown.width) / 2), wholeUnits((target.height - shown.height) / 2), shown.width,
             shown.height}};
}

Size windowSizeFitting(Size content, double scale, Size available)
{
    const double fitting = std::min(available.width / content.width, available.height / content.height);
    // The requested scale is kept unless it exceeds what fits; each side is at least 1.
    const double chosen = std::min(scale, fitting);
    return {std::max(1.0, wholeUnits(content.width * chosen)), std::max(1.0, wholeUnits(content.height * chosen))};
}

} // namespace morvelt
