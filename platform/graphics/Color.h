#pragma once

#include <memory>
#include <ostream>

namespace morvelt {

class Bitmap;

// An RGBA colour with components in 0..1, or a pattern that tiles a bitmap.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    std::shared_ptr<const Bitmap> pattern; // set for a pattern colour; r, g, b, a are then unused

    static Color rgba(double r, double g, double b, double a = 1) { return Color{r, g, b, a, nullptr}; }
    static Color white(double w, double a = 1) { return Color{w, w, w, a, nullptr}; }
    static Color clear() { return {}; }
    static Color black() { return rgba(0, 0, 0); }
    static Color whiteColor() { return rgba(1, 1, 1); }
    static Color withPattern(std::shared_ptr<const Bitmap> bitmap)
    {
        Color c;
        c.a = 1;
        c.pattern = std::move(bitmap);
        return c;
    }

    bool isClear() const { return !pattern && a <= 0; }
    Color withAlpha(double alpha) const
    {
        Color c = *this;
        c.a = alpha;
        return c;
    }
    bool operator==(const Color& o) const
    {
        return r == o.r && g == o.g && b == o.b && a == o.a && pattern == o.pattern;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Color& c)
{
    if (c.pattern) return os << "pattern";
    return os << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

} // namespace morvelt
