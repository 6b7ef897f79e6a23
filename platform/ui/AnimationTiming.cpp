#include "platform/ui/AnimationTiming.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {

// A cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2): x is time, y progress.
struct CubicTiming {
    double x1, y1, x2, y2;

    static double coordinate(double a, double b, double s)
    {
        // The Bézier polynomial with end points 0 and 1 and control values a and b.
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    }
    static double slope(double a, double b, double s)
    {
        const double r = 1 - s;
        return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
    }

    // y where x(s) = t. x rises monotonically (control x within [0, 1]), so Newton steps from s = t
    // converge fast; bisection takes over where the slope vanishes.
    double progress(double t) const
    {
        double s = t;
        for (int i = 0; i < 8; ++i) {
            const double error = coordinate(x1, x2, s) - t;
            if (std::fabs(error) < 1e-7) return coordinate(y1, y2, s);
            const double d = slope(x1, x2, s);
            if (std::fabs(d) < 1e-6) break;
            s = std::clamp(s - error / d, 0.0, 1.0);
        }
        double low = 0, high = 1;
        s = t;
        for (int i = 0; i < 60 && high - low > 1e-9; ++i) {
            if (coordinate(x1, x2, s) < t) low = s;
            else high = s;
            s = (low + high) / 2;
        }
        return coordinate(y1, y2, s);
    }
};

} // namespace

double curveProgress(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1) return t;
    switch (curve) {
    case AnimationCurve::EaseInOut: return CubicTiming{0.42, 0, 0.58, 1}.progress(t);
    case AnimationCurve::EaseIn: return CubicTiming{0.42, 0, 1, 1}.progress(t);
    case AnimationCurve::EaseOut: return CubicTiming{0, 0, 0.58, 1}.progress(t);
    case AnimationCurve::Linear: break;
    }
    return t;
}

double AnimationTiming::progressAt(double now) const
{
    if (!committed || now < begin) return 0;
    if (now >= end()) return 1;
    return curveProgress(curve, (now - begin) / duration);
}

} // namespace morvelt
