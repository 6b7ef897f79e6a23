/*
 * Renders one ImageSpec with cairo and Pango onto a surface the caller has prepared. paint
 * switches on the spec's Kind: the simple backgrounds are painted inline, and the rest go to
 * painters in the anonymous namespace. Those painters share a few helpers: colour blending (mix,
 * darker, lighter, luma), path builders (roundedRect, circle), drawText for centred bold text,
 * drawFolder, and drawGlyph, which draws any Glyph on a 24-unit grid scaled to the size asked for.
 * paint wraps the whole drawing in cairo_save and cairo_restore, so dash, line width and other
 * state set by a painter does not outlive the call.
 */
#include "tools/imagegen/Painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvelt::imagegen {

namespace {

constexpr double pi = M_PI;

// ---- colours ----

Rgb mix(Rgb a, Rgb b, double t)
{
    // Per-channel linear blend, rounded: t = 0 gives a and t = 1 gives b. The uint8_t arguments
    // are promoted to int, so y - x can be negative without wrapping. Example: 242 mixed toward 0
    // with t = 0.14 gives 242 - 33.88 = 208.12, which rounds to 208.
    auto c = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b)};
}
Rgb darker(Rgb c, double t)
{
    // Moves each channel a fraction t of the way to black; darker(c, 0.35) keeps 65 percent of
    // every channel.
    return mix(c, {0, 0, 0}, t);
}
Rgb lighter(Rgb c, double t)
{
    // Moves each channel toward white; lighter(c, 0.94) keeps only 6 percent of the colour's
    // distance from white.
    return mix(c, palette::white, t);
}
double luma(Rgb c)
{
    // Weighted brightness in 0..1 using the usual luma weights. FlatButton compares it with 0.6 to
    // choose its border shade.
    return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0;
}

// alpha defaults to opaque because most callers want a solid colour.
void setColor(cairo_t* cr, Rgb c, double alpha = 1)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void setVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom)
{
    // The gradient varies along y only, from `top` at y0 to `bottom` at y1; cairo's default
    // padding repeats the end colours beyond that span.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0);
    cairo_set_source(cr, p);
    // cairo_set_source takes its own reference, so the pattern can be released straight away.
    cairo_pattern_destroy(p);
}

// ---- shapes ----

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Clamps the radius so opposite arcs never overlap: a 10 x 4 rectangle asked for r = 8 gets r
    // = 2, which makes its short sides fully round.
    r = std::min({r, w / 2, h / 2});
    // Starting a new sub-path keeps cairo from joining the first arc to the current point. Callers
    // can therefore stack several shapes in one path and fill or stroke them once, as Grid and
    // Archive do.
    cairo_new_sub_path(cr);
    // Corners run clockwise from the top right, with angles in cairo's y-down space where -pi/2
    // points up.
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r)
{
    // A new sub-path for the same reason as roundedRect: without it the arc would be joined to the
    // current point by a straight segment.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * pi);
}

void hairline(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb c)
{
    // Callers place 1-unit lines on half coordinates (for example h - 0.5), so the stroke covers
    // exactly one pixel row rather than blurring across two.
    setColor(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Bold text centred on (cx, cy) by its ink, shrunk in half-point steps until it is at most `maxWidth` wide.
void drawText(cairo_t* cr, const std::string& text, double cx, double cy, double size, double maxWidth, Rgb color)
{
    // The layout is tied to this context, so it measures text in cr's current user space; that is
    // also the 24-unit grid when drawText is called from drawGlyph.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle ink{}, logical{};
    // Starts at the requested size and drops 0.5 per pass. The loop stops when the logical width
    // fits or the size is 4 or below, so text too long to fit is drawn at that floor size anyway.
    for (;; size -= 0.5) {
        PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans Bold");
        // An absolute size is in user-space units, so inside drawGlyph's scaling a size of 13
        // means 13 grid units, not 13 pixels.
        pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        pango_layout_get_extents(layout, &ink, &logical);
        // Fitting is judged on the logical width, which includes side bearings, while centring
        // below uses the tighter ink box.
        if (double(logical.width) / PANGO_SCALE <= maxWidth || size <= 4) break;
    }
    // show_layout draws with the layout's top-left at the current point. Subtracting the centre of
    // the ink rectangle (in Pango units, hence / PANGO_SCALE) centres the visible glyphs on (cx,
    // cy) rather than the line box.
    double x = cx - (ink.x + ink.width / 2.0) / PANGO_SCALE;
    double y = cy - (ink.y + ink.height / 2.0) / PANGO_SCALE;
    setColor(cr, color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// A folder filling (x, y, w, h): a darker back with its tab, and a lighter front panel.
void drawFolder(cairo_t* cr, double x, double y, double w, double h, Rgb c)
{
    // The corner radius scales with width. Example: the store icon calls drawFolder(2, 5, 30, 25),
    // which gives r = 2.4, a tab 13.2 x 7.5, a back from y 8.5 and a front panel from y 12.5 to
    // 30.
    double r = w * 0.08;
    // The back layer is two darker shapes: a tab 44 percent wide and 30 percent high at the top
    // left, and a body starting 14 percent down.
    setColor(cr, darker(c, 0.14));
    roundedRect(cr, x, y, w * 0.44, h * 0.3, r);
    cairo_fill(cr);
    roundedRect(cr, x, y + h * 0.14, w, h * 0.86, r);
    cairo_fill(cr);
    // The front panel covers the lower 70 percent with a slight gradient, leaving the tab and a
    // strip of the back visible above it.
    setVerticalGradient(cr, y + h * 0.3, y + h, lighter(c, 0.12), darker(c, 0.06));
    roundedRect(cr, x, y + h * 0.3, w, h * 0.7, r);
    cairo_fill(cr);
}

// ---- pictograms ----

// Draws `glyph` in a square of side `size` centred on (cx, cy). Pictograms are designed on a 24-unit grid
// with 2-unit round strokes, so they keep their weight at every size.
void drawGlyph(cairo_t* cr, Glyph glyph, double cx, double cy, double size, Rgb color)
{
    // save and restore bracket the translation, scale, colour and line settings, so the caller's
    // state returns intact after each pictogram.
    cairo_save(cr);
    // Maps the 24-unit square onto the target. For size 16 centred on (17, 17), the origin moves
    // to (9, 9), one unit becomes 16/24 of a pixel, and the 2-unit stroke comes out about 1.33
    // pixels wide.
    cairo_translate(cr, cx - size / 2, cy - size / 2);
    cairo_scale(cr, size / 24, size / 24);
    setColor(cr, color);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Appends an open polyline to the current path. Several calls add up, so one cairo_stroke
    // draws them all with the same width.
    auto line = [cr](std::initializer_list<std::pair<double, double>> points) {
        bool first = true;
        for (auto [x, y] : points) {
            if (first) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
            first = false;
        }
    };
    switch (glyph) {
    case Glyph::None: break;
    case Glyph::Add:
        // Add and the two arrow glyphs widen the stroke after the default of 2 is set, which gives
        // them a heavier line.
        cairo_set_line_width(cr, 2.4);
        line({{12, 5}, {12, 19}});
        line({{5, 12}, {19, 12}});
        cairo_stroke(cr);
        break;
    case Glyph::Share:
        line({{8.5, 9.5}, {6, 9.5}, {6, 20}, {18, 20}, {18, 9.5}, {15.5, 9.5}});
        line({{12, 14}, {12, 3.5}});
        line({{8.5, 7}, {12, 3.5}, {15.5, 7}});
        cairo_stroke(cr);
        break;
    case Glyph::Copy:
        // The back sheet is an open L with a rounded corner. The front sheet's roundedRect starts
        // its own sub-path, so the L is not joined to it before the single stroke.
        cairo_move_to(cr, 5, 16);
        cairo_line_to(cr, 5, 5.5);
        cairo_arc(cr, 7, 5.5, 2, pi, 1.5 * pi);
        cairo_line_to(cr, 15, 3.5);
        roundedRect(cr, 9, 8, 11, 13, 2);
        cairo_stroke(cr);
        break;
    case Glyph::Archive:
        roundedRect(cr, 3.5, 4.5, 17, 4.5, 1);
        roundedRect(cr, 5, 9, 14, 11, 1.5);
        line({{10, 13}, {14, 13}});
        cairo_stroke(cr);
        break;
    case Glyph::Delete:
        line({{4, 7}, {20, 7}});
        line({{9.5, 7}, {9.5, 4.5}, {14.5, 4.5}, {14.5, 7}});
        line({{6, 7}, {7, 20}, {17, 20}, {18, 7}});
        line({{10, 10.5}, {10, 16.5}});
        line({{14, 10.5}, {14, 16.5}});
        cairo_stroke(cr);
        break;
    case Glyph::Help:
        circle(cr, 12, 12, 9.5);
        cairo_stroke(cr);
        // The question mark is drawn in grid units: nominal size 13, shrunk if it is wider than 12
        // units.
        drawText(cr, "?", 12, 12.2, 13, 12, color);
        break;
    case Glyph::Back:
        cairo_set_line_width(cr, 2.6);
        line({{15, 5}, {8, 12}, {15, 19}});
        cairo_stroke(cr);
        break;
    case Glyph::Chevron:
        cairo_set_line_width(cr, 2.6);
        line({{10, 6}, {16, 12}, {10, 18}});
        cairo_stroke(cr);
        break;
    case Glyph::List:
        line({{9, 7}, {19, 7}});
        line({{9, 12}, {19, 12}});
        line({{9, 17}, {19, 17}});
        cairo_stroke(cr);
        // The lines were already stroked, which cleared the path, so this fill covers only the
        // three bullet dots.
        for (double y : {7.0, 12.0, 17.0}) circle(cr, 5, y, 1.4);
        cairo_fill(cr);
        break;
    case Glyph::Settings:
        // Teeth, body and a hole punched through the group only.
        cairo_push_group(cr);
        // The group starts out transparent. The CLEAR below therefore erases only the gear drawn
        // inside it, and the pop restores the normal operator before the group is painted onto the
        // target.
        setColor(cr, color);
        for (int k = 0; k < 8; ++k) {
            cairo_save(cr);
            cairo_translate(cr, 12, 12);
            // Eight teeth 45 degrees apart. Each 3.6-unit bar reaches from radius 6.5 to 10.5, so
            // it overlaps the body of radius 7.2 and joins it.
            cairo_rotate(cr, k * pi / 4);
            cairo_rectangle(cr, -1.8, -10.5, 3.6, 4);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        circle(cr, 12, 12, 7.2);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        circle(cr, 12, 12, 3);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        break;
    case Glyph::Eye:
        // Two symmetric Bezier curves form the almond outline, which is stroked; the pupil is
        // filled afterwards.
        cairo_move_to(cr, 2, 12);
        cairo_curve_to(cr, 5.5, 5.5, 18.5, 5.5, 22, 12);
        cairo_curve_to(cr, 18.5, 18.5, 5.5, 18.5, 2, 12);
        cairo_close_path(cr);
        cairo_stroke(cr);
        circle(cr, 12, 12, 3.3);
        cairo_fill(cr);
        break;
    case Glyph::Grid:
        // Four 7-unit squares at 4 and 13 leave a 2-unit gap between them; all four are stroked in
        // one pass.
        for (double x : {4.0, 13.0})
            for (double y : {4.0, 13.0}) roundedRect(cr, x, y, 7, 7, 1.5);
        cairo_stroke(cr);
        break;
    case Glyph::Folder:
        // Unlike most glyphs, Folder is filled. The tab and the body overlap, so they read as one
        // shape.
        roundedRect(cr, 3, 5, 8.5, 5, 1.5);
        cairo_fill(cr);
        roundedRect(cr, 3, 7.5, 18, 12.5, 2);
        cairo_fill(cr);
        break;
    case Glyph::House:
        line({{3, 11.5}, {12, 4}, {21, 11.5}});
        line({{5.5, 10}, {5.5, 20}, {18.5, 20}, {18.5, 10}});
        line({{10, 20}, {10, 14.5}, {14, 14.5}, {14, 20}});
        cairo_stroke(cr);
        break;
    case Glyph::Camera:
        roundedRect(cr, 3, 7, 18, 13, 2.5);
        line({{8.5, 7}, {10, 4.5}, {14, 4.5}, {15.5, 7}});
        circle(cr, 12, 13.5, 3.6);
        cairo_stroke(cr);
        break;
    case Glyph::Picture:
        roundedRect(cr, 3, 5, 18, 14, 2);
        line({{5.5, 17}, {10, 12}, {13.5, 15.5}, {15.5, 13.5}, {18.5, 17}});
        cairo_stroke(cr);
        circle(cr, 16, 9.2, 1.6);
        cairo_fill(cr);
        break;
    case Glyph::Open:
        // The box outline runs counter-clockwise from the top edge, using arc_negative for the
        // rounded corners, and stops short of the top-right corner. The arrow drawn there points
        // up and to the right.
        cairo_move_to(cr, 11, 5.5);
        cairo_line_to(cr, 7.5, 5.5);
        cairo_arc_negative(cr, 7.5, 7.5, 2, 1.5 * pi, pi);
        cairo_line_to(cr, 5.5, 16.5);
        cairo_arc_negative(cr, 7.5, 16.5, 2, pi, 0.5 * pi);
        cairo_line_to(cr, 16.5, 18.5);
        cairo_arc_negative(cr, 16.5, 16.5, 2, 0.5 * pi, 0);
        cairo_line_to(cr, 18.5, 13);
        line({{13.5, 5.5}, {18.5, 5.5}, {18.5, 10.5}});
        line({{18.5, 5.5}, {11, 13}});
        cairo_stroke(cr);
        break;
    case Glyph::Cloud:
        // Overlapping discs filled as one group so their seams do not show.
        cairo_push_group(cr);
        setColor(cr, color);
        circle(cr, 8.5, 14, 4.5);
        circle(cr, 13.5, 10.5, 5.8);
        circle(cr, 18, 14.6, 3.8);
        cairo_fill(cr);
        // The discs alone leave a notch along the bottom. This rectangle fills it, giving a flat
        // base near y 18.5, which is also the lowest point of the left disc.
        cairo_rectangle(cr, 8.5, 12, 9.5, 6.5);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        break;
    }
    cairo_restore(cr);
}

// The centre of the letter written into a cloud drawn by drawGlyph at (cx, cy) with `size`.
void drawCloudLetter(cairo_t* cr, const std::string& letter, double cx, double cy, double size, Rgb color)
{
    // With no letter the cloud stays plain.
    if (letter.empty()) return;
    // Converts grid units to pixels so the letter keeps its place at any cloud size. At size 24 it
    // is 7.5 units high, at most 9 wide, and centred 0.5 right of and 2.6 below the cloud's
    // centre.
    double unit = size / 24;
    drawText(cr, letter, cx + 0.5 * unit, cy + 2.6 * unit, 7.5 * unit, 9 * unit, color);
}

// ---- kinds ----

void paintToolButton(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    // The title is centred on the button's bottom edge (its top inset is the button's width), its lower
    // half over the next button's top: the pictogram stands low, just above its own title and clear of
    // the one of the button above, so that each title reads as its own button's. Help has no title.
    double cy = s.glyph == Glyph::Help ? h / 2 : h * 0.6;
    // The pictogram takes half the button's width: 22 on a 44-point button.
    double size = w * 0.5;
    // Pushed adds a rounded panel, inset 3, in the spec colour and draws the glyph in white.
    // Disabled draws exactly like Normal, so only the spec's colour sets them apart.
    switch (s.variant) {
    case Variant::Normal: drawGlyph(cr, s.glyph, w / 2, cy, size, s.color); break;
    case Variant::Pushed:
        setColor(cr, s.color);
        roundedRect(cr, 3, 3, w - 6, h - 6, 7);
        cairo_fill(cr);
        drawGlyph(cr, s.glyph, w / 2, cy, size, palette::white);
        break;
    case Variant::Disabled: drawGlyph(cr, s.glyph, w / 2, cy, size, s.color); break;
    }
}

void paintNavButton(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    // Pushed is a solid rounded panel with a white glyph. The other variants get a white panel
    // with an outline in the spec colour.
    if (s.variant == Variant::Pushed) {
        setColor(cr, s.color);
        roundedRect(cr, 1, 1, w - 2, h - 2, 7);
        cairo_fill(cr);
        drawGlyph(cr, s.glyph, w / 2, h / 2, w * 0.6, palette::white);
        return;
    }
    // The 1.5 inset keeps the whole 1.5-wide stroke inside the image: on 34 points it spans 0.75
    // to 33.25.
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 7);
    setColor(cr, palette::white);
    cairo_fill_preserve(cr);
    setColor(cr, s.color);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    drawGlyph(cr, s.glyph, w / 2, h / 2, w * 0.6, s.color);
}

void paintBadge(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    // The pushed badge is the same colour darkened by 25 percent; the gradient then runs from
    // slightly lighter at the top down to that colour.
    Rgb c = s.variant == Variant::Pushed ? darker(s.color, 0.25) : s.color;
    setVerticalGradient(cr, 1, h - 1, lighter(c, 0.14), c);
    roundedRect(cr, 1, 1, w - 2, h - 2, 8);
    cairo_fill(cr);
    // A cloud badge uses a larger cloud, 80 percent of the width, and writes the letter in the
    // badge colour, so it reads as cut out of the white cloud.
    if (s.glyph == Glyph::Cloud) {
        drawGlyph(cr, Glyph::Cloud, w / 2, h / 2, w * 0.8, palette::white);
        drawCloudLetter(cr, s.text, w / 2, h / 2, w * 0.8, c);
    } else {
        drawGlyph(cr, s.glyph, w / 2, h / 2, w * 0.62, palette::white);
    }
}

void paintStoreIcon(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    Rgb c = s.variant == Variant::Pushed ? darker(s.color, 0.22) : s.color;
    if (s.glyph == Glyph::Folder) {
        // A folder store uses drawFolder with margins of 2 on the sides, 5 at the top and 4 at the
        // bottom. Cloud stores draw the cloud across the full width with a white letter.
        drawFolder(cr, 2, 5, w - 4, h - 9, c);
        return;
    }
    drawGlyph(cr, s.glyph, w / 2, h / 2, w, c);
    drawCloudLetter(cr, s.text, w / 2, h / 2, w, palette::white);
}

void paintFileIcon(cairo_t* cr, const ImageSpec& s)
{
    const Rgb edge{0x9A, 0xA3, 0xAD};
    bool pushed = s.variant == Variant::Pushed;
    // Fixed coordinates sized for a 34 x 34 image. The page runs from x 7.5 to 26.5 and y 1.5 to
    // 32.5, on half coordinates so its 1-unit edge is crisp, and a fold of 7 cuts off the
    // top-right corner.
    double x0 = 7.5, y0 = 1.5, x1 = 26.5, y1 = 32.5, fold = 7;
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1 - fold, y0);
    cairo_line_to(cr, x1, y0 + fold);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x0, y1);
    cairo_close_path(cr);
    setColor(cr, pushed ? Rgb{0xDC, 0xE3, 0xEA} : palette::white);
    cairo_fill_preserve(cr);
    setColor(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    // The dog-ear triangle, filled a shade darker than the page and outlined with the same edge
    // colour.
    cairo_move_to(cr, x1 - fold, y0);
    cairo_line_to(cr, x1 - fold, y0 + fold);
    cairo_line_to(cr, x1, y0 + fold);
    cairo_close_path(cr);
    setColor(cr, {0xD5, 0xDA, 0xE0});
    cairo_fill_preserve(cr);
    setColor(cr, edge);
    cairo_stroke(cr);

    const Rgb text{0xB9, 0xC0, 0xC8};
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, text);
    // With no extension the page shows five grey text lines, 4 apart.
    if (s.text.empty()) {
        for (double y : {12.0, 16.0, 20.0, 24.0, 28.0}) {
            cairo_move_to(cr, x0 + 3.5, y);
            cairo_line_to(cr, x1 - 3.5, y);
        }
        cairo_stroke(cr);
        return;
    }
    // With an extension there are two lines above the band, the first stopping short of the fold,
    // and one line below it.
    cairo_move_to(cr, x0 + 3.5, 8.5);
    cairo_line_to(cr, x1 - fold - 2, 8.5);
    cairo_move_to(cr, x0 + 3.5, 12.5);
    cairo_line_to(cr, x1 - 3.5, 12.5);
    cairo_move_to(cr, x0 + 3.5, 30);
    cairo_line_to(cr, x1 - 3.5, 30);
    cairo_stroke(cr);
    // The extension on a band that sticks out on both sides of the page.
    setColor(cr, pushed ? darker(s.color, 0.2) : s.color);
    // The band runs from x 3 to 31, past the page's 7.5..26.5 by 4.5 on each side. The text is
    // centred on the band's middle (17, 21.5) and shrinks until it is at most 25 wide.
    roundedRect(cr, 3, 16, 28, 11, 2);
    cairo_fill(cr);
    drawText(cr, s.text, 17, 21.5, 8.5, 25, palette::white);
}

void paintRowButton(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    bool pushed = s.variant == Variant::Pushed;
    // The circle has a fixed radius of 12 and the glyph a fixed size of 16, whatever the image
    // size; both are centred in the image.
    circle(cr, w / 2, h / 2, 12);
    setColor(cr, pushed ? palette::pushed : Rgb{0xEE, 0xF1, 0xF4});
    cairo_fill_preserve(cr);
    setColor(cr, pushed ? palette::pushed : palette::line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    drawGlyph(cr, s.glyph, w / 2, h / 2, 16, pushed ? palette::white : palette::ink);
}

void paintCheckBox(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width;
    // The tick's points are fractions of w; on 25 points they fall at (7.75, 13), (11, 16.25) and
    // (17.25, 9.25).
    if (s.variant == Variant::Pushed) {
        setColor(cr, s.color);
        roundedRect(cr, 3, 3, w - 6, w - 6, 4.5);
        cairo_fill(cr);
        setColor(cr, palette::white);
        cairo_set_line_width(cr, 2.3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, w * 0.31, w * 0.52);
        cairo_line_to(cr, w * 0.44, w * 0.65);
        cairo_line_to(cr, w * 0.69, w * 0.37);
        cairo_stroke(cr);
        return;
    }
    // The 3.75 inset puts the outside of the 1.5-wide stroke at 3 and 22, the same extent as the
    // checked box's filled square.
    roundedRect(cr, 3.75, 3.75, w - 7.5, w - 7.5, 4);
    setColor(cr, palette::white);
    cairo_fill_preserve(cr);
    setColor(cr, {0x9A, 0xA3, 0xAD});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void paintPopoverBackground(cairo_t* cr, const ImageSpec& s)
{
    // The panel stands inside the shadow insets (top 0, left 4, bottom 13, right 4); the content insets
    // leave its edge showing around whatever the popover holds.
    double w = s.width, h = s.height;
    // The panel spans x 4..w-4 and y 0..h-13, leaving room for the shadow below and beside it.
    double bx = 4, by = 0, bw = w - 8, bh = h - 13, r = 8;
    // Six copies of the panel, each shifted 1.6 further down (up to 9.6), each at 5 percent black.
    // Where they overlap the shade builds up, so the shadow is darkest nearest the panel. The
    // panel painted next covers the upper part.
    for (int i = 1; i <= 6; ++i) {
        roundedRect(cr, bx + 0.5, by + i * 1.6, bw - 1, bh, r);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
        cairo_fill(cr);
    }
    // The 0.5 inset keeps the 1-unit border on whole pixels.
    roundedRect(cr, bx + 0.5, by + 0.5, bw - 1, bh - 1, r);
    setColor(cr, s.color);
    cairo_fill_preserve(cr);
    setColor(cr, darker(s.color, 0.35));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void paintPopoverArrow(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    // The triangle is filled first. Only its two sloping sides are then stroked, so no outline
    // crosses the base where the arrow meets the panel.
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, w / 2, 0.5);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    setColor(cr, s.color);
    cairo_fill(cr);
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, w / 2, 0.5);
    cairo_line_to(cr, w, h);
    setColor(cr, darker(s.color, 0.35));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void paintHelpBackground(cairo_t* cr, const ImageSpec& s)
{
    double w = s.width, h = s.height;
    // Dims the whole image with 72 percent black before the outlines are drawn.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.72);
    cairo_paint(cr);
    // Where the navigation bar and the tool bar of the screen underneath are.
    const double dash[] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    // Dashed outlines of 6 on, 4 off: a 42-high band from y 6 for the navigation bar, and a
    // 42-wide column from y 50 to 6 above the bottom for the tool bar.
    cairo_rectangle(cr, 1, 6, w - 2, 42);
    cairo_rectangle(cr, 1, 50, 42, h - 56);
    cairo_stroke(cr);
}

} // namespace

void paint(cairo_t* cr, const ImageSpec& s)
{
    const double w = s.width, h = s.height;
    cairo_save(cr);
    switch (s.kind) {
    case Kind::Border:
        setColor(cr, s.color);
        cairo_paint(cr);
        break;
    case Kind::NavBarBackground:
        // The neutral line colour gets a light grey gradient. Any other colour becomes a pale tint
        // of itself, from 94 to 82 percent of the way to white.
        if (s.color == palette::line) setVerticalGradient(cr, 0, h, palette::white, {0xED, 0xF0, 0xF3});
        else setVerticalGradient(cr, 0, h, lighter(s.color, 0.94), lighter(s.color, 0.82));
        cairo_paint(cr);
        hairline(cr, 0, h - 0.5, w, h - 0.5, s.color);
        break;
    case Kind::ToolBarBackground:
        setColor(cr, {0xF4, 0xF6, 0xF8});
        cairo_paint(cr);
        // Hairlines on both vertical edges, in the spec colour.
        hairline(cr, 0.5, 0, 0.5, h, s.color);
        hairline(cr, w - 0.5, 0, w - 0.5, h, s.color);
        break;
    case Kind::TableBackground:
        setVerticalGradient(cr, 0, h, {0xF3, 0xF5, 0xF8}, {0xE4, 0xE8, 0xEC});
        cairo_paint(cr);
        break;
    case Kind::DarkBackground:
        setVerticalGradient(cr, 0, h, {0x31, 0x38, 0x45}, {0x1E, 0x23, 0x2B});
        cairo_paint(cr);
        break;
    case Kind::ToolButton: paintToolButton(cr, s); break;
    case Kind::NavButton: paintNavButton(cr, s); break;
    case Kind::Badge: paintBadge(cr, s); break;
    case Kind::StoreIcon: paintStoreIcon(cr, s); break;
    case Kind::FileIcon: paintFileIcon(cr, s); break;
    case Kind::RowButton: paintRowButton(cr, s); break;
    case Kind::CheckBox: paintCheckBox(cr, s); break;
    case Kind::CellBackground:
        setColor(cr, s.color);
        cairo_paint(cr);
        // The bottom hairline is bluish when pushed and light grey otherwise.
        hairline(cr, 0, h - 0.5, w, h - 0.5,
                 s.variant == Variant::Pushed ? Rgb{0xB8, 0xD2, 0xF3} : Rgb{0xE3, 0xE6, 0xEA});
        break;
    case Kind::CardBackground:
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
        setColor(cr, s.color);
        cairo_fill_preserve(cr);
        setColor(cr, s.variant == Variant::Pushed ? Rgb{0x9D, 0xBE, 0xEA} : Rgb{0xD3, 0xD8, 0xDE});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case Kind::FlatButton:
        // Flat inside its 10-point caps, so any stretch of the middle looks the same.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        setColor(cr, s.color);
        cairo_fill_preserve(cr);
        // Example: white has luma 1.0, above 0.6, so its border is 28 percent darker; ink has luma
        // about 0.18, so its border is 20 percent lighter.
        setColor(cr, luma(s.color) > 0.6 ? darker(s.color, 0.28) : lighter(s.color, 0.2));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case Kind::PopoverBackground: paintPopoverBackground(cr, s); break;
    case Kind::PopoverArrow: paintPopoverArrow(cr, s); break;
    case Kind::PopoverDivider:
        // A 1-unit dark column at the left edge, with the rest of the width in a lighter grey.
        setColor(cr, {0x23, 0x27, 0x2C});
        cairo_rectangle(cr, 0, 0, 1, h);
        cairo_fill(cr);
        setColor(cr, {0x5B, 0x64, 0x70});
        cairo_rectangle(cr, 1, 0, w - 1, h);
        cairo_fill(cr);
        break;
    case Kind::AddTile:
        roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 12);
        // Pushed fills flat with the selection colour; otherwise a white-to-grey gradient. The
        // border also turns blue when pushed.
        if (s.variant == Variant::Pushed) setColor(cr, palette::selection);
        else setVerticalGradient(cr, 0, h, palette::white, {0xEE, 0xF1, 0xF4});
        cairo_fill_preserve(cr);
        setColor(cr, s.variant == Variant::Pushed ? Rgb{0x8D, 0xB4, 0xE8} : Rgb{0xC7, 0xCD, 0xD4});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case Kind::Backdrop:
        cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
        cairo_paint(cr);
        break;
    case Kind::DialogBox:
        // The box is filled first. Clipping to the same shape lets the plain rectangle of the
        // title band take the rounded top corners, and restoring drops the clip before the outline
        // is stroked over everything.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 16);
        setColor(cr, {0xFC, 0xFC, 0xFD});
        cairo_fill(cr);
        cairo_save(cr);
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 16);
        cairo_clip(cr);
        // The title takes the top third of the box.
        setColor(cr, lighter(s.color, 0.88));
        // floor keeps the band's edge on a whole pixel so the hairline at floor(h/3) + 0.5 stays
        // crisp; at h = 150 the band is 50 high and the line sits at 50.5.
        cairo_rectangle(cr, 0, 0, w, std::floor(h / 3));
        cairo_fill(cr);
        hairline(cr, 0, std::floor(h / 3) + 0.5, w, std::floor(h / 3) + 0.5, s.color);
        cairo_restore(cr);
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 16);
        setColor(cr, {0xBF, 0xC5, 0xCC});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case Kind::TextBox:
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 8);
        setColor(cr, palette::white);
        cairo_fill_preserve(cr);
        setColor(cr, {0xAE, 0xB5, 0xBE});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        hairline(cr, 8, 2, w - 8, 2, {0xE6, 0xE9, 0xED});
        break;
    // The folder is drawn with a margin of 10 on each side and 25 above and below, in a colour 4
    // percent darker than the spec's.
    case Kind::FolderPicture: drawFolder(cr, 10, 25, w - 20, h - 50, darker(s.color, 0.04)); break;
    case Kind::ArchivePicture: {
        const double dash[] = {14, 9};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, 4);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
        roundedRect(cr, 8, 8, w - 16, h - 16, 22);
        cairo_stroke(cr);
        // The dash is cleared before the glyph and arrow. drawGlyph's save would otherwise inherit
        // it and draw them dashed.
        cairo_set_dash(cr, nullptr, 0, 0);
        drawGlyph(cr, Glyph::Archive, w / 2, h * 0.6, w * 0.5, s.color);
        cairo_set_line_width(cr, 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        // A thick down arrow: the shaft runs from 13 to 34 percent of the height and ends in a
        // head with arms 14 points to each side, above the archive glyph.
        cairo_move_to(cr, w / 2, h * 0.13);
        cairo_line_to(cr, w / 2, h * 0.34);
        cairo_move_to(cr, w / 2 - 14, h * 0.27);
        cairo_line_to(cr, w / 2, h * 0.34);
        cairo_line_to(cr, w / 2 + 14, h * 0.27);
        cairo_stroke(cr);
        break;
    }
    case Kind::DividerButton:
        // Only the upper half shows: the button is centred on the container's bottom edge.
        circle(cr, w / 2, h / 2, w / 2 - 2);
        setColor(cr, palette::ink);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        setColor(cr, palette::white);
        cairo_move_to(cr, w * 0.22, h * 0.3);
        cairo_line_to(cr, w * 0.38, h * 0.19);
        cairo_line_to(cr, w * 0.38, h * 0.41);
        cairo_close_path(cr);
        cairo_move_to(cr, w * 0.78, h * 0.3);
        cairo_line_to(cr, w * 0.62, h * 0.19);
        cairo_line_to(cr, w * 0.62, h * 0.41);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    case Kind::HelpBackground: paintHelpBackground(cr, s); break;
    case Kind::HelpMark:
        // A 38-point rounded square, 3 points in from the left and centred vertically, stroked in
        // white around a 22-point white glyph at the image centre.
        roundedRect(cr, 3, (h - 38) / 2, 38, 38, 9);
        setColor(cr, palette::white);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        drawGlyph(cr, s.glyph, w / 2, h / 2, 22, palette::white);
        break;
    case Kind::HelpArrow:
        setColor(cr, palette::white);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The shaft runs from x 6 to w - 42 with a head at its end. The ring, of radius 14, is
        // centred 20 from the right edge, so an 8-point gap separates the arrow tip from it.
        cairo_move_to(cr, 6, h / 2);
        cairo_line_to(cr, w - 42, h / 2);
        cairo_move_to(cr, w - 52, h / 2 - 9);
        cairo_line_to(cr, w - 42, h / 2);
        cairo_line_to(cr, w - 52, h / 2 + 9);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 2);
        circle(cr, w - 20, h / 2, 14);
        cairo_stroke(cr);
        drawGlyph(cr, Glyph::Chevron, w - 19, h / 2, 16, palette::white);
        break;
    case Kind::HelpRing:
        cairo_set_line_width(cr, 3);
        setColor(cr, palette::white);
        // An opaque 3-wide ring inset 4 from the edge, then a fainter 2-wide ring 5 further in.
        circle(cr, w / 2, h / 2, w / 2 - 4);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.4);
        circle(cr, w / 2, h / 2, w / 2 - 9);
        cairo_stroke(cr);
        break;
    }
    // Restores the state saved at the start, including any dash, clip-free state, line width and
    // caps a branch changed.
    cairo_restore(cr);
}

} // namespace morvelt::imagegen
