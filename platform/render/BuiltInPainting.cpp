#include "platform/render/BuiltInPainting.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace morvelt {

namespace {

// Draws `image` over `rect`: stretched by its caps when it has some, else scaled.
void drawImage(GraphicsContext& context, const Image& image, const Rect& rect)
{
    if (image.isEmpty() || rect.isEmpty()) return;
    if (image.isStretchable()) context.drawBitmap(*image.bitmap(), rect, image.capInsets());
    else context.drawBitmap(*image.bitmap(), rect);
}

// The platform darkens a control's pictures while it is pressed and pales them while it is disabled,
// unless the state has pictures of its own.
enum class Tint { None, Pressed, Disabled };

void drawTintedImage(GraphicsContext& context, const Image& image, const Rect& rect, Tint tint)
{
    if (tint == Tint::None) {
        drawImage(context, image, rect);
        return;
    }
    context.beginTransparencyLayer();
    drawImage(context, image, rect);
    if (tint == Tint::Pressed) {
        // Darken only where the picture is: ATOP keeps the picture's own alpha.
        cairo_t* cr = context.cairo();
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.33);
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        cairo_fill(cr);
        cairo_restore(cr);
    }
    context.endTransparencyLayer(tint == Tint::Disabled ? Button::disabledImageAlpha : 1);
}

void paintLabel(const Label& label, GraphicsContext& context)
{
    if (label.text().empty()) return;
    context.drawText(label.text(), label.textRect(), label.textStyle());
}

// A picture drawn smaller than it is comes from the view's scaled copy at the pixel size it covers, so
// a large photo is scaled down once rather than on every redraw.
void paintImageView(const ImageView& view, GraphicsContext& context)
{
    ImageRef image = view.currentImage();
    if (!image || image->isEmpty()) return;
    const Rect rect = view.imageRect();
    if (image->isStretchable() || rect.isEmpty()) return drawImage(context, *image, rect);
    double w = rect.width(), h = rect.height();
    cairo_user_to_device_distance(context.cairo(), &w, &h);
    const int pixelWidth = std::max(1, int(std::lround(std::abs(w))));
    const int pixelHeight = std::max(1, int(std::lround(std::abs(h))));
    const Bitmap& bitmap = *image->bitmap();
    if (pixelWidth >= bitmap.width() && pixelHeight >= bitmap.height()) return drawImage(context, *image, rect);
    context.drawBitmap(*view.scaledBitmap(pixelWidth, pixelHeight), rect);
}

// The look of the platform's standard button types when no background image is set.
void paintStandardButton(const Button& button, GraphicsContext& context)
{
    const Rect b = button.bounds();
    switch (button.buttonType()) {
    case ButtonType::RoundedRect: {
        const Rect box = b.insetBy(0.5, 0.5);
        context.beginPath();
        context.addRoundedRect(box, 9);
        context.setFillColor(button.isHighlighted() ? Color::rgba(0.2, 0.45, 0.9) : Color::whiteColor());
        context.setStrokeColor(Color::white(0.6));
        context.fillAndStrokePath();
        break;
    }
    case ButtonType::DetailDisclosure:
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
    case ButtonType::ContactAdd: {
        const double d = std::min({b.width(), b.height(), 22.0});
        const Rect circle{b.midX() - d / 2, b.midY() - d / 2, d, d};
        const bool light = button.buttonType() == ButtonType::InfoLight;
        context.beginPath();
        context.addEllipseInRect(circle);
        context.setFillColor(button.buttonType() == ButtonType::DetailDisclosure ? Color::rgba(0.2, 0.45, 0.9)
                                 : light                                         ? Color::whiteColor()
                                                                                 : Color::white(0.3));
        context.fillPath();
        const Color mark = light ? Color::white(0.3) : Color::whiteColor();
        context.setStrokeColor(mark);
        context.setLineWidth(d / 8);
        context.beginPath();
        if (button.buttonType() == ButtonType::ContactAdd) {
            context.moveTo(circle.midX() - d / 4, circle.midY());
            context.lineTo(circle.midX() + d / 4, circle.midY());
            context.moveTo(circle.midX(), circle.midY() - d / 4);
            context.lineTo(circle.midX(), circle.midY() + d / 4);
        } else if (button.buttonType() == ButtonType::DetailDisclosure) {
            context.moveTo(circle.midX() - d / 10, circle.midY() - d / 5);
            context.lineTo(circle.midX() + d / 10, circle.midY());
            context.lineTo(circle.midX() - d / 10, circle.midY() + d / 5);
        } else {
            context.moveTo(circle.midX(), circle.midY() - d / 10);
            context.lineTo(circle.midX(), circle.midY() + d / 4);
            context.moveTo(circle.midX(), circle.midY() - d / 4);
            context.lineTo(circle.midX(), circle.midY() - d / 5);
        }
        context.strokePath();
        break;
    }
    case ButtonType::Custom: break;
    }
}

void paintButton(const Button& button, GraphicsContext& context)
{
    ImageRef background = button.currentBackgroundImage();
    if (!background || background->isEmpty()) {
        paintStandardButton(button, context);
        return;
    }
    Tint tint = Tint::None;
    const ControlStates state = button.state();
    if ((state & ControlState::Highlighted) && button.adjustsImageWhenHighlighted() &&
        background == button.backgroundImage(ControlState::Normal))
        tint = Tint::Pressed;
    if ((state & ControlState::Disabled) && button.adjustsImageWhenDisabled() &&
        background == button.backgroundImage(ControlState::Normal))
        tint = Tint::Disabled;
    drawTintedImage(context, *background, button.backgroundRectForBounds(button.bounds()), tint);
}

void paintTextFieldBorder(const TextField& field, GraphicsContext& context)
{
    const Rect b = field.bounds();
    switch (field.borderStyle()) {
    case TextBorderStyle::None: break;
    case TextBorderStyle::Line:
        context.setStrokeColor(Color::black());
        context.setLineWidth(1);
        context.strokeRect(b.insetBy(0.5, 0.5));
        break;
    case TextBorderStyle::Bezel:
        context.fillRect(b, Color::whiteColor());
        context.setStrokeColor(Color::white(0.45));
        context.setLineWidth(1);
        context.strokeRect(b.insetBy(0.5, 0.5));
        context.fillRect({b.x() + 1, b.y() + 1, b.width() - 2, 1}, Color::white(0.7));
        break;
    case TextBorderStyle::RoundedRect:
        context.beginPath();
        context.addRoundedRect(b.insetBy(0.5, 0.5), 7);
        context.setFillColor(Color::whiteColor());
        context.setStrokeColor(Color::white(0.6));
        context.setLineWidth(1);
        context.fillAndStrokePath();
        break;
    }
}

void paintTextField(const TextField& field, GraphicsContext& context)
{
    if (field.background() && !field.background()->isEmpty()) {
        const bool disabled = !field.isEnabled();
        drawTintedImage(context, *field.background(), field.bounds(), disabled ? Tint::Disabled : Tint::None);
    } else {
        paintTextFieldBorder(field, context);
    }
    const Rect line = field.textLineRect();
    const std::string shown = field.displayedText();
    if (shown.empty() && !field.placeholder().empty() && field.markedText().empty()) {
        // The placeholder: grey, in the placeholder rectangle, until there is text.
        TextStyle placeholderStyle = field.textStyle();
        placeholderStyle.color = Color::white(0.7);
        const Rect place = field.placeholderRectForBounds(field.bounds());
        context.drawText(field.placeholder(), {place.x(), line.y(), place.width(), line.height()}, placeholderStyle);
    }
    // The text scrolls sideways inside the text rectangle; nothing of it shows outside.
    const Rect textRect = field.currentTextRect();
    context.save();
    context.clipToRect({textRect.x(), field.bounds().y(), textRect.width(), field.bounds().height()});
    const Color highlight = Color::rgba(0.26, 0.42, 0.95);
    if (const Rect selection = field.selectionRect(); !selection.isEmpty())
        context.fillRect(selection, highlight.withAlpha(0.3));
    if (!shown.empty()) {
        // Placed by the field (alignment and scrolling), so drawn left-aligned from its origin.
        TextStyle style = field.textStyle();
        style.alignment = TextAlignment::Left;
        const double x = field.textOriginX();
        context.drawText(shown, {x, line.y(), line.maxX() - x, line.height()}, style);
    }
    if (const Rect marked = field.markedTextRect(); !marked.isEmpty())
        context.fillRect({marked.x(), marked.maxY() - 1, marked.width(), 1}, field.textColor());
    if (const Rect caret = field.caretRect(); !caret.isEmpty()) context.fillRect(caret, highlight);
    context.restore();
}

// Only the lines within the clip (the visible part of the text view) are drawn.
void paintTextView(const TextView& view, GraphicsContext& context)
{
    auto layout = view.textLayout();
    if (!layout) return;
    context.drawTextBlock(*layout, view.textRect().origin, view.textColor());
}

// The standard accessories a cell shows when it has no accessory view of its own.
void paintCellAccessory(const TableViewCell& cell, GraphicsContext& context)
{
    if (cell.accessoryView()) return;
    const Rect r = cell.accessoryRect();
    if (r.isEmpty()) return;
    const bool onSelection = cell.isSelected() || cell.isHighlighted();
    switch (cell.accessoryType()) {
    case TableViewCellAccessoryType::DisclosureIndicator: {
        context.setStrokeColor(onSelection ? Color::whiteColor() : Color::white(0.5));
        context.setLineWidth(3);
        context.beginPath();
        context.moveTo(r.midX() - 3, r.midY() - 6);
        context.lineTo(r.midX() + 3, r.midY());
        context.lineTo(r.midX() - 3, r.midY() + 6);
        context.strokePath();
        break;
    }
    case TableViewCellAccessoryType::Checkmark: {
        context.setStrokeColor(onSelection ? Color::whiteColor() : Color::rgba(0.2, 0.31, 0.52));
        context.setLineWidth(3);
        context.beginPath();
        context.moveTo(r.midX() - 6, r.midY());
        context.lineTo(r.midX() - 2, r.midY() + 5);
        context.lineTo(r.midX() + 6, r.midY() - 6);
        context.strokePath();
        break;
    }
    default: break; // the detail-disclosure button is a subview
    }
}

void paintCellSeparator(const TableViewCell& cell, GraphicsContext& context)
{
    auto table = std::dynamic_pointer_cast<TableView>(cell.superview());
    if (!table || table->separatorStyle() == TableViewCellSeparatorStyle::None) return;
    const Rect b = cell.bounds();
    context.fillRect({b.x(), b.maxY() - 1, b.width(), 1}, table->separatorColor());
}

// The spinning wheel, still: twelve spokes fading round the circle.
void paintActivityIndicator(const ActivityIndicatorView& view, GraphicsContext& context)
{
    if (!view.isAnimating()) return;
    const Rect b = view.bounds();
    const double radius = std::min(b.width(), b.height()) / 2;
    if (radius <= 0) return;
    const Color colour = view.style() == ActivityIndicatorViewStyle::Gray ? Color::white(0.45) : Color::whiteColor();
    context.setLineWidth(std::max(2.0, radius / 4.5));
    cairo_set_line_cap(context.cairo(), CAIRO_LINE_CAP_ROUND);
    // The leading spoke is the brightest; the ones behind it (anticlockwise) fade.
    const int n = ActivityIndicatorView::spokeCount;
    for (int i = 0; i < n; ++i) {
        const double angle = -M_PI / 2 + (view.phase() - i) * 2 * M_PI / n;
        const double c = std::cos(angle), s = std::sin(angle);
        context.setStrokeColor(colour.withAlpha(1.0 - i * 0.07));
        context.beginPath();
        context.moveTo(b.midX() + c * radius * 0.5, b.midY() + s * radius * 0.5);
        context.lineTo(b.midX() + c * radius * 0.85, b.midY() + s * radius * 0.85);
        context.strokePath();
    }
}

// A popover's background and arrow from its style, where PopoverView places them: the background image
// over the background rectangle once (the panel and its shadow are in the image), the arrow image drawn
// pointing up and turned to the arrow's side. Without images: the platform's plain dark rounded panel
// and triangle.
void paintPopover(const PopoverView& popover, GraphicsContext& context)
{
    const PopoverBackgroundStyle& style = PopoverBackgroundStyles::style(popover.backgroundStyleName());
    const Color plain = Color::rgba(0.09, 0.11, 0.16, 0.96);
    ImageRef background = style.backgroundImageName.empty() ? nullptr : Image::named(style.backgroundImageName);
    if (background && !background->isEmpty()) {
        context.drawBitmap(*background->bitmap(), popover.backgroundRect(), style.capInsets);
    } else {
        context.beginPath();
        context.addRoundedRect(popover.panelRect(), style.cornerRadius);
        context.setFillColor(plain);
        context.fillPath();
    }
    const std::optional<PopoverArrow> arrow = popover.arrow();
    if (!arrow) return;
    double turn = 0; // radians from "pointing up"
    switch (popover.arrowDirection()) {
    case PopoverArrowDirection::Down: turn = M_PI; break;
    case PopoverArrowDirection::Left: turn = -M_PI / 2; break;
    case PopoverArrowDirection::Right: turn = M_PI / 2; break;
    default: break;
    }
    // In the arrow's own frame: the tip at the origin, pointing up (towards -y), the base below it,
    // reaching one point into the panel so that no seam shows.
    const double h = style.arrowHeight;
    context.save();
    context.translate(arrow->tip.x, arrow->tip.y);
    context.rotate(turn);
    ImageRef arrowImage = style.arrowImageName.empty() ? nullptr : Image::named(style.arrowImageName);
    if (arrowImage && !arrowImage->isEmpty()) {
        context.drawBitmap(*arrowImage->bitmap(), {-style.arrowBase / 2, 0, style.arrowBase, h + 1});
    } else {
        context.beginPath();
        context.moveTo(0, 0);
        context.lineTo(style.arrowBase / 2, h + 1);
        context.lineTo(-style.arrowBase / 2, h + 1);
        context.closePath();
        context.setFillColor(plain);
        context.fillPath();
    }
    context.restore();
}

} // namespace

void paintBuiltIn(View& view, GraphicsContext& context)
{
    if (auto* label = dynamic_cast<Label*>(&view)) return paintLabel(*label, context);
    if (auto* imageView = dynamic_cast<ImageView*>(&view)) return paintImageView(*imageView, context);
    if (auto* button = dynamic_cast<Button*>(&view)) return paintButton(*button, context);
    if (auto* field = dynamic_cast<TextField*>(&view)) return paintTextField(*field, context);
    if (auto* textView = dynamic_cast<TextView*>(&view)) return paintTextView(*textView, context);
    if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(&view))
        return paintActivityIndicator(*indicator, context);
    if (auto* popover = dynamic_cast<PopoverView*>(&view)) return paintPopover(*popover, context);
}

void paintBuiltInAbove(View& view, GraphicsContext& context)
{
    if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
        paintCellAccessory(*cell, context);
        paintCellSeparator(*cell, context);
    }
}

} // namespace morvelt
