#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextBlockLayout.h"
#include "platform/graphics/TextStyle.h"

#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace morvelt {

struct GradientStop {
    double location = 0; // 0..1 along the gradient's axis
    Color color;
};

// A drawing context over cairo, in the coordinates of the view being drawn: origin at the top left,
// y growing downwards, one unit per window pixel. Drawing state (colours, line width, alpha, clip,
// transform) is saved and restored in pairs. Not thread-safe; one context per surface at a time.
class GraphicsContext {
public:
    // Draws through `cr` (not owned; its transform and clip are the starting state). Every context starts
    // with black fill and stroke, line width 1 and alpha 1.
    explicit GraphicsContext(cairo_t* cr);
    // Draws into `surface` (an extra reference is held for the context's life).
    explicit GraphicsContext(cairo_surface_t* surface);
    // Draws into `bitmap`'s pixels; only for a bitmap not yet shared with readers.
    explicit GraphicsContext(Bitmap& bitmap);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return cr_; }

    // State
    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    // Multiplies every later drawing's opacity (colours, images, text, gradients).
    void setAlpha(double alpha);
    double alpha() const { return state_.back().alpha; }

    // Draws everything until endTransparencyLayer() into a layer that is then composited as one with
    // `alpha`, so overlapping drawings inside do not show through each other.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

    // Paths. Angles are in radians from the +x axis towards +y; `clockwise` is as seen on screen.
    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    // A line from the current point towards (x1, y1), then an arc of `radius` tangent to the lines
    // (current → p1) and (p1 → p2), ending on the second line.
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& rect);
    void addRoundedRect(const Rect& rect, double radius);
    void addEllipseInRect(const Rect& rect);
    void closePath();
    bool hasCurrentPoint() const;
    // Fill and stroke consume the path.
    void fillPath(bool evenOdd = false);
    void strokePath();
    void fillAndStrokePath();
    // Intersects the clip with the current path and consumes it.
    void clip(bool evenOdd = false);

    // Rectangles
    void fillRect(const Rect& rect); // with the fill colour
    void fillRect(const Rect& rect, const Color& color); // with `color`, state unchanged
    void strokeRect(const Rect& rect); // centred on the edges, with the line width
    void clearRect(const Rect& rect); // makes the pixels transparent
    void clipToRect(const Rect& rect);
    Rect clipBoundingBox() const;

    // A linear gradient in device RGB over the whole clip, from `start` (location 0) to `end` (location 1);
    // beyond the ends nothing is painted unless the ends are extended.
    void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end,
                            bool extendBeforeStart = false, bool extendAfterEnd = false);

    // Images
    void drawBitmap(const Bitmap& bitmap, const Rect& rect,
                    InterpolationQuality quality = InterpolationQuality::Default);
    // Nine-slice: the corners keep their size, the edges stretch along one axis and the middle along
    // both. Caps larger than the rectangle shrink in proportion.
    void drawBitmap(const Bitmap& bitmap, const Rect& rect, const EdgeInsets& capInsets);
    // Tiles `bitmap` over `rect`, its phase at this context's origin.
    void drawTiledBitmap(const Bitmap& bitmap, const Rect& rect);

    // Text. Draws `text` from the top of `rect` in `style` (lines, wrapping, truncation, alignment),
    // clipped to `rect`; answers the size of the lines drawn.
    Size drawText(const std::string& text, const Rect& rect, const TextStyle& style);
    // One unlimited line with its top left at `point`.
    Size drawText(const std::string& text, Point point, const Font& font, const Color& color);
    // The lines of `block` that meet the clip, in `color`, the block's top left at `origin`, clipped to the
    // block's width; answers the lines drawn.
    LineRange drawTextBlock(const TextBlockLayout& block, Point origin, const Color& color);

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
    };
    void setSource(const Color& color);

    cairo_t* cr_;
    bool ownsCairo_ = false;
    std::vector<State> state_{State{}};
    std::vector<int> layerDepth_; // state depth at each open transparency layer
};

} // namespace morvelt
