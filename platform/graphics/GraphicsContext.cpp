/*
 * Draws onto a cairo context, with a stack of fill colour, stroke colour and alpha in state_ that
 * save() and beginTransparencyLayer() push alongside cairo's own save stack, so both unwind
 * together. Transparency layers draw into a cairo group and record in layerDepth_ the state_ depth
 * at which they began. restore() cannot cross that depth, and endTransparencyLayer() first unwinds
 * saves left open inside the layer. Colours reach cairo only in setSource(), where the current
 * alpha is multiplied in. The destructor closes open layers and saves and returns a borrowed
 * cairo_t in the state it came in.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PangoText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cassert>
#include <cmath>

namespace morvelt {

namespace {

constexpr double huge = 1e6; // stands for "unbounded" in clip paths (cairo coordinates stop near 8e6)

cairo_filter_t filterFor(InterpolationQuality q)
{
    // Any value not named here gets CAIRO_FILTER_GOOD.
    switch (q) {
    case InterpolationQuality::None: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::Low: return CAIRO_FILTER_FAST;
    case InterpolationQuality::High: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_GOOD;
    }
}

// Paints `surface` (w x h pixels) scaled onto `rect`, edges padded so that scaling does not fade them.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, double w, double h, const Rect& rect, cairo_filter_t filter,
                  double alpha)
{
    if (rect.isEmpty() || w <= 0 || h <= 0) return;
    // save/restore drops the clip, transform and source set below, leaving the caller's cairo
    // state as it was.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_translate(cr, rect.x(), rect.y());
    // A 10x10 surface in a 40x20 rect is scaled by 4 across and 2 down.
    cairo_scale(cr, rect.width() / w, rect.height() / h);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, filter);
    // PAD repeats the edge pixels past the border, so filtering at the edge blends with them
    // rather than with transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

} // namespace

GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr)
{
    // Paired with the destructor's final cairo_restore, which hands the borrowed context back with
    // its original line width and other state.
    cairo_save(cr_);
    cairo_set_line_width(cr_, 1);
}

// Created here and destroyed in the destructor; the same save pairs with the destructor's restore.
GraphicsContext::GraphicsContext(cairo_surface_t* surface) : cr_(cairo_create(surface)), ownsCairo_(true)
{
    cairo_save(cr_);
    cairo_set_line_width(cr_, 1);
}

GraphicsContext::GraphicsContext(Bitmap& bitmap) : GraphicsContext(bitmap.surface()) {}

GraphicsContext::~GraphicsContext()
{
    // Close what the drawing left open so that a borrowed cairo_t is handed back as it came.
    while (!layerDepth_.empty()) endTransparencyLayer(1);
    while (state_.size() > 1) restore();
    // Matches the constructor's cairo_save.
    cairo_restore(cr_);
    // Completes pending drawing on the target so that its pixels can be read directly afterwards.
    cairo_surface_flush(cairo_get_target(cr_));
    if (ownsCairo_) cairo_destroy(cr_);
}

// State

void GraphicsContext::save()
{
    cairo_save(cr_);
    // The copied entry lets fill, stroke and alpha changes be undone by the next restore().
    state_.push_back(state_.back());
}

void GraphicsContext::restore()
{
    // Refused at the bottom entry and at an open layer's own entry, which only
    // endTransparencyLayer() removes; without asserts the call then does nothing.
    if (state_.size() <= 1 || (!layerDepth_.empty() && int(state_.size()) <= layerDepth_.back())) {
        assert(!"GraphicsContext::restore without a matching save");
        return;
    }
    cairo_restore(cr_);
    state_.pop_back();
}

void GraphicsContext::translate(double dx, double dy)
{
    cairo_translate(cr_, dx, dy);
}
void GraphicsContext::scale(double sx, double sy)
{
    cairo_scale(cr_, sx, sy);
}
void GraphicsContext::rotate(double radians)
{
    cairo_rotate(cr_, radians);
}
void GraphicsContext::setFillColor(const Color& color)
{
    state_.back().fill = color;
}
void GraphicsContext::setStrokeColor(const Color& color)
{
    state_.back().stroke = color;
}
void GraphicsContext::setLineWidth(double width)
{
    cairo_set_line_width(cr_, width);
}
void GraphicsContext::setAlpha(double alpha)
{
    // Not cairo state: setSource(), the paint calls and endTransparencyLayer() multiply it in.
    state_.back().alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::beginTransparencyLayer()
{
    cairo_push_group(cr_); // saves the cairo state
    state_.push_back(state_.back());
    // Drawing inside the layer starts at full alpha; the outer alpha is applied once, when the
    // layer is painted.
    state_.back().alpha = 1;
    // The depth just after the push marks the layer's own entry.
    layerDepth_.push_back(int(state_.size()));
}

void GraphicsContext::endTransparencyLayer(double alpha)
{
    if (layerDepth_.empty()) {
        assert(!"GraphicsContext::endTransparencyLayer without a layer");
        return;
    }
    while (int(state_.size()) > layerDepth_.back()) restore();
    layerDepth_.pop_back();
    state_.pop_back();
    cairo_pop_group_to_source(cr_); // restores the cairo state
    // The layer's alpha times the alpha outside it: 0.8 under an outer 0.5 paints at 0.4.
    cairo_paint_with_alpha(cr_, std::clamp(alpha, 0.0, 1.0) * state_.back().alpha);
}

void GraphicsContext::setSource(const Color& color)
{
    const double alpha = state_.back().alpha;
    if (color.pattern) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(color.pattern->surface());
        // The tiles repeat from the user-space origin.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr_, pattern);
        // cairo_set_source took its own reference, so this one can be dropped.
        cairo_pattern_destroy(pattern);
        return; // the alpha of a pattern is applied by paintWithAlpha at fill time
    }
    cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a * alpha);
}

// Paths

void GraphicsContext::beginPath()
{
    cairo_new_path(cr_);
}
void GraphicsContext::moveTo(double x, double y)
{
    cairo_move_to(cr_, x, y);
}
void GraphicsContext::lineTo(double x, double y)
{
    // Without a current point, the first point starts the subpath.
    if (!hasCurrentPoint()) cairo_move_to(cr_, x, y);
    else cairo_line_to(cr_, x, y);
}
void GraphicsContext::closePath()
{
    cairo_close_path(cr_);
}
bool GraphicsContext::hasCurrentPoint() const
{
    return cairo_has_current_point(cr_);
}

void GraphicsContext::addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise)
{
    // cairo's positive direction runs from +x towards +y, which is clockwise on a y-down screen.
    if (clockwise) cairo_arc(cr_, cx, cy, radius, startAngle, endAngle);
    else cairo_arc_negative(cr_, cx, cy, radius, startAngle, endAngle);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    // With no current point, it only moves to the corner.
    if (!hasCurrentPoint()) {
        cairo_move_to(cr_, x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    const double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double cross = ax * by - ay * bx;
    // Collinear legs (cross near zero for their lengths), a zero-length leg or no radius give a
    // plain line to the corner.
    if (la == 0 || lb == 0 || radius <= 0 || std::abs(cross) < 1e-9 * la * lb) {
        cairo_line_to(cr_, x1, y1); // degenerate: the corner itself
        return;
    }
    const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
    const double angle = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0)); // between the two legs
    // The arc touches both legs at radius / tan(angle / 2) from the corner, and its centre lies on
    // the bisector at radius / sin(angle / 2). From (0,0) via corner (10,0) towards (10,10) with
    // radius 2, that gives tangent points (8,0) and (10,2) and centre (8,2).
    const double tangent = radius / std::tan(angle / 2);
    const double t1x = x1 + ux * tangent, t1y = y1 + uy * tangent;
    const double t2x = x1 + vx * tangent, t2y = y1 + vy * tangent;
    double bisx = ux + vx, bisy = uy + vy;
    const double lbis = std::hypot(bisx, bisy);
    bisx /= lbis;
    bisy /= lbis;
    const double centreDistance = radius / std::sin(angle / 2);
    const double cx = x1 + bisx * centreDistance, cy = y1 + bisy * centreDistance;
    const double a1 = std::atan2(t1y - cy, t1x - cx), a2 = std::atan2(t2y - cy, t2x - cx);
    // Turning right on screen (the direction of travel rotates towards +y) is cairo's positive direction.
    const double turn = (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1);
    // That example turns right (turn = 100), so the arc runs from -π/2 to 0. cairo_arc draws the
    // line from the current point to (8,0) itself, and the path ends at (10,2), not at (x2, y2).
    if (turn > 0) cairo_arc(cr_, cx, cy, radius, a1, a2);
    else cairo_arc_negative(cr_, cx, cy, radius, a1, a2);
}

void GraphicsContext::addRect(const Rect& rect)
{
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
}

void GraphicsContext::addRoundedRect(const Rect& rect, double radius)
{
    // The radius is capped at half the shorter side: a 100x20 rect asked for 15 gets 10.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        addRect(rect);
        return;
    }
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    // A new subpath, so no line joins it to the previous current point; the corners follow
    // clockwise from the top right.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr_, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void GraphicsContext::addEllipseInRect(const Rect& rect)
{
    if (rect.isEmpty()) return;
    // The transform turns a unit circle into the ellipse; restoring it keeps the path, which cairo
    // stores in device space.
    cairo_save(cr_);
    cairo_new_sub_path(cr_);
    cairo_translate(cr_, rect.midX(), rect.midY());
    cairo_scale(cr_, rect.width() / 2, rect.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}

void GraphicsContext::fillPath(bool evenOdd)
{
    const Color& fill = state_.back().fill;
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setSource(fill);
    // setSource() ignores alpha for patterns, so a faded pattern fill is painted through the path
    // as a clip, which consumes the path as cairo_fill would.
    if (fill.pattern && state_.back().alpha < 1) {
        cairo_save(cr_);
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, state_.back().alpha);
        cairo_restore(cr_);
    } else {
        cairo_fill(cr_);
    }
    // The rule is reset so that later fills and clips default to winding.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void GraphicsContext::strokePath()
{
    setSource(state_.back().stroke);
    cairo_stroke(cr_);
}

void GraphicsContext::fillAndStrokePath()
{
    // Filling consumes the path, so the copy is put back for the stroke.
    cairo_path_t* path = cairo_copy_path(cr_);
    fillPath();
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
    strokePath();
}

void GraphicsContext::clip(bool evenOdd)
{
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

// Rectangles

void GraphicsContext::fillRect(const Rect& rect)
{
    // Drops any pending path so that only the rectangle is filled.
    cairo_new_path(cr_);
    addRect(rect);
    fillPath();
}

void GraphicsContext::fillRect(const Rect& rect, const Color& color)
{
    // save/restore puts the previous fill colour back.
    save();
    setFillColor(color);
    fillRect(rect);
    restore();
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    cairo_new_path(cr_);
    addRect(rect);
    strokePath();
}

void GraphicsContext::clearRect(const Rect& rect)
{
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    // CLEAR makes the pixels transparent whatever the source; the restore sets the operator back.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    cairo_new_path(cr_);
    addRect(rect);
    // Intersects with the current clip; only restore() widens it again.
    cairo_clip(cr_);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x0, y0, x1, y1;
    // In user coordinates, so the result follows the current transform.
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Gradients

void GraphicsContext::drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end,
                                         bool extendBeforeStart, bool extendAfterEnd)
{
    if (stops.empty()) return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    const double alpha = state_.back().alpha;
    for (const GradientStop& s : stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.r, s.color.g, s.color.b, s.color.a * alpha);
    cairo_save(cr_);
    // PAD continues the end colours past the ends, while NONE leaves the area beyond them
    // transparent.
    if (extendBeforeStart || extendAfterEnd) {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        const double len = std::hypot(end.x - start.x, end.y - start.y);
        // With zero length no half-plane is cut, so both ends pad.
        if (extendBeforeStart != extendAfterEnd && len > 0) {
            // Only one end extends: keep the half-plane on that side of the other end.
            const double ux = (end.x - start.x) / len, uy = (end.y - start.y) / len, nx = -uy, ny = ux;
            // With start (0,0), end (100,0) and extension before the start, the edge is x = 100
            // and the kept side runs towards negative x.
            const Point edge = extendBeforeStart ? end : start;
            const double dir = extendBeforeStart ? -1 : 1; // towards the kept side
            cairo_new_path(cr_);
            cairo_move_to(cr_, edge.x + nx * huge, edge.y + ny * huge);
            cairo_line_to(cr_, edge.x - nx * huge, edge.y - ny * huge);
            cairo_line_to(cr_, edge.x - nx * huge + dir * ux * huge, edge.y - ny * huge + dir * uy * huge);
            cairo_line_to(cr_, edge.x + nx * huge + dir * ux * huge, edge.y + ny * huge + dir * uy * huge);
            cairo_close_path(cr_);
            cairo_clip(cr_);
        }
    } else {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    }
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    // Also removes the half-plane clip.
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

// Images

void GraphicsContext::drawBitmap(const Bitmap& bitmap, const Rect& rect, InterpolationQuality quality)
{
    paintSurface(cr_, bitmap.surface(), bitmap.width(), bitmap.height(), rect, filterFor(quality), state_.back().alpha);
}

void GraphicsContext::drawBitmap(const Bitmap& bitmap, const Rect& rect, const EdgeInsets& capInsets)
{
    if (rect.isEmpty()) return;
    const double w = bitmap.width(), h = bitmap.height();
    // Source caps in pixels, within the bitmap.
    double left = std::clamp(capInsets.left, 0.0, w), right = std::clamp(capInsets.right, 0.0, w - left);
    double top = std::clamp(capInsets.top, 0.0, h), bottom = std::clamp(capInsets.bottom, 0.0, h - top);
    // Destination caps: the same size, shrunk in proportion when the rectangle is smaller than both.
    double dl = left, dr = right, dt = top, db = bottom;
    // Caps of 10 and 10 in a 15-wide rect are scaled by 0.75 to 7.5 each, leaving the centre
    // column empty and skipped.
    if (dl + dr > rect.width()) {
        const double f = rect.width() / (dl + dr);
        dl *= f;
        dr *= f;
    }
    if (dt + db > rect.height()) {
        const double f = rect.height() / (dt + db);
        dt *= f;
        db *= f;
    }
    const double sx[4] = {0, left, w - right, w};
    const double sy[4] = {0, top, h - bottom, h};
    const double dx[4] = {rect.minX(), rect.minX() + dl, rect.maxX() - dr, rect.maxX()};
    const double dy[4] = {rect.minY(), rect.minY() + dt, rect.maxY() - db, rect.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            const Rect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            if (sw <= 0 || sh <= 0 || dst.isEmpty()) continue;
            // A sub-surface keeps the filter from sampling the neighbouring slice.
            cairo_surface_t* slice = cairo_surface_create_for_rectangle(bitmap.surface(), sx[col], sy[row], sw, sh);
            paintSurface(cr_, slice, sw, sh, dst, CAIRO_FILTER_GOOD, state_.back().alpha);
            // The slice shares the bitmap's pixels; destroying it leaves the bitmap's surface in
            // place.
            cairo_surface_destroy(slice);
        }
    }
}

void GraphicsContext::drawTiledBitmap(const Bitmap& bitmap, const Rect& rect)
{
    if (rect.isEmpty()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    cairo_clip(cr_);
    // Tiles align with the user-space origin, not with the rect's corner.
    cairo_set_source_surface(cr_, bitmap.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_REPEAT);
    cairo_paint_with_alpha(cr_, state_.back().alpha);
    cairo_restore(cr_);
}

// Text

Size GraphicsContext::drawText(const std::string& text, const Rect& rect, const TextStyle& style)
{
    // Empty text draws nothing and measures zero.
    if (text.empty()) return {};
    pango::LaidOutText laid(cr_, text, style, rect.width(), rect.height());
    const Size size = laid.size();
    const Point origin = laid.originIn(rect);
    cairo_save(cr_);
    cairo_new_path(cr_);
    // Infinite sides are replaced by huge, which cairo can take, and the clip height is also cut
    // to the laid-out text.
    const double clipW = std::isfinite(rect.width()) ? rect.width() : huge;
    const double clipH = std::min(std::isfinite(rect.height()) ? rect.height() : huge, size.height);
    cairo_rectangle(cr_, rect.x(), rect.y(), clipW, clipH);
    cairo_clip(cr_);
    if (style.color.pattern) {
        // Text in a pattern colour: the glyphs mask the tiled image.
        cairo_push_group(cr_);
        cairo_move_to(cr_, origin.x, origin.y);
        pango_cairo_layout_path(cr_, laid.layout());
        cairo_set_source_rgba(cr_, 0, 0, 0, 1);
        cairo_fill(cr_);
        cairo_pattern_t* mask = cairo_pop_group(cr_);
        setSource(style.color);
        cairo_mask(cr_, mask);
        cairo_pattern_destroy(mask);
    } else {
        setSource(style.color);
        cairo_move_to(cr_, origin.x, origin.y);
        pango_cairo_show_layout(cr_, laid.layout());
    }
    cairo_restore(cr_);
    // The laid-out size is returned even where the clip cut the text.
    return size;
}

Size GraphicsContext::drawText(const std::string& text, Point point, const Font& font, const Color& color)
{
    TextStyle style;
    style.font = font;
    style.color = color;
    style.lineBreakMode = LineBreakMode::Clip;
    return drawText(
        text, Rect{point.x, point.y, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
        style);
}

LineRange GraphicsContext::drawTextBlock(const TextBlockLayout& block, Point origin, const Color& color)
{
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, origin.x, origin.y, block.width(), block.height());
    cairo_clip(cr_);
    // The clip extents in user space are what drawLines gets as the visible area.
    const Rect visible = clipBoundingBox();
    LineRange drawn;
    if (color.pattern) {
        // Text in a pattern colour: the glyphs mask the tiled image.
        cairo_push_group(cr_);
        cairo_set_source_rgba(cr_, 0, 0, 0, 1);
        drawn = block.drawLines(cr_, origin, visible);
        cairo_pattern_t* mask = cairo_pop_group(cr_);
        setSource(color);
        cairo_mask(cr_, mask);
        cairo_pattern_destroy(mask);
    } else {
        setSource(color);
        drawn = block.drawLines(cr_, origin, visible);
    }
    cairo_restore(cr_);
    // The range that drawLines reports.
    return drawn;
}

} // namespace morvelt
