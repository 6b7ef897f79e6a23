#pragma once

namespace morvelt {

// Interface and device orientations use the platform's codes, kept as plain ints because screens
// compare and pass them as numbers: 1 portrait, 2 portrait upside down, 3 landscape right,
// 4 landscape left.
using InterfaceOrientation = int;

namespace Orientation {
constexpr InterfaceOrientation Portrait = 1;
constexpr InterfaceOrientation PortraitUpsideDown = 2;
constexpr InterfaceOrientation LandscapeRight = 3;
constexpr InterfaceOrientation LandscapeLeft = 4;

constexpr bool isValid(InterfaceOrientation o)
{
    return o >= Portrait && o <= LandscapeLeft;
}
constexpr bool isLandscape(InterfaceOrientation o)
{
    return o == LandscapeRight || o == LandscapeLeft;
}
constexpr bool isPortrait(InterfaceOrientation o)
{
    return o == Portrait || o == PortraitUpsideDown;
}
} // namespace Orientation

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

} // namespace morvelt
