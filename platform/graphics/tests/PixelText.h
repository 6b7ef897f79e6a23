#pragma once

#include "platform/graphics/Bitmap.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace morvelt::testing {

// A pixel as "rrggbbaa" (un-premultiplied), or "clear" when fully transparent, for readable expectations.
inline std::string hexAt(const Bitmap& b, int x, int y)
{
    Color c = b.pixel(x, y);
    if (c.a == 0) return "clear";
    char text[9];
    auto byte = [](double v) { return int(std::lround(v * 255)); };
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return text;
}

// True when every channel of the pixel is within `tolerance` (0..1) of `expected`.
inline bool near(const Bitmap& b, int x, int y, Color expected, double tolerance = 0.02)
{
    Color c = b.pixel(x, y);
    return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance &&
        std::abs(c.b - expected.b) <= tolerance && std::abs(c.a - expected.a) <= tolerance;
}

} // namespace morvelt::testing
