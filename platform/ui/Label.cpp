/*
 * Draws read-only text. Setters that change how text measures go through changed(), which drops
 * the cached shrink-to-fit font; the others only redraw. effectiveFont refills that cache lazily
 * for the current width. textStyle bundles the font, colour and layout settings for both drawing
 * and measuring. sizeThatFits measures with the unshrunk font.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/TextMetrics.h"

#include <cmath>

namespace morvelt {

void Label::didInit()
{
    View::didInit();
    setUserInteractionEnabled(false);
    // The background is white until the caller sets another colour.
    setBackgroundColor(Color::whiteColor());
}

void Label::changed()
{
    // The cached shrunk font no longer matches the text, font or settings.
    fitValid_ = false;
    setNeedsDisplay();
}

void Label::textAttributesChanged(TextChange change)
{
    // Only metric changes invalidate the fit; changes such as colour just redraw.
    if (change == TextChange::Metrics) changed();
    else setNeedsDisplay();
}

void Label::setHighlightedTextColor(const Color& color)
{
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    changed();
}

void Label::setNumberOfLines(int lines)
{
    // A negative count is clamped to 0, which means as many lines as fit.
    numberOfLines_ = std::max(0, lines);
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    adjustsFontSizeToFitWidth_ = adjusts;
    changed();
}

void Label::setMinimumFontSize(double size)
{
    minimumFontSize_ = std::max(0.0, size);
    changed();
}

Font Label::effectiveFont() const
{
    // Shrinking applies only when it is turned on, the label is single-line and the text is
    // non-empty.
    if (!adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || text_.empty()) return font_;
    const double width = bounds().width();
    // Resizing the bounds does not call changed(), so comparing the width catches it.
    if (!fitValid_ || fitWidth_ != width) {
        fitFont_ = TextMetrics::fontToFit(text_, font_, width, minimumFontSize_);
        fitWidth_ = width;
        fitValid_ = true;
    }
    return fitFont_;
}

Color Label::currentTextColor() const
{
    // Disabled overrides highlighted: the text is drawn in a fixed grey.
    if (!enabled_) return Color::white(0.56);
    return highlighted_ ? highlightedTextColor_ : textColor_;
}

TextStyle Label::textStyle() const
{
    TextStyle style;
    style.font = effectiveFont();
    style.color = currentTextColor();
    style.alignment = alignment_;
    style.lineBreakMode = lineBreakMode_;
    style.numberOfLines = numberOfLines_;
    return style;
}

Rect Label::textRect() const
{
    const Rect b = bounds();
    // Empty text gives a zero-height rect at the vertical middle.
    if (text_.empty()) return {b.x(), b.midY(), b.width(), 0};
    Size s = TextMetrics::sizeOf(text_, textStyle(), b.width(), b.height());
    // The height is clamped to the bounds, then centred: with 100-point bounds and 40 points of
    // text, y is 30.
    const double h = std::min(s.height, b.height());
    return {b.x(), b.y() + (b.height() - h) / 2, b.width(), h};
}

Size Label::sizeThatFits(Size size) const
{
    if (text_.empty()) return {0, 0};
    TextStyle style = textStyle();
    // The unshrunk font is used, so the size fits the full text.
    style.font = font_;
    // A single-line label measures at unlimited width whatever width is proposed; a multi-line
    // label wraps to a positive proposed width.
    const double width =
        numberOfLines_ == 1 ? TextMetrics::unlimited : (size.width > 0 ? size.width : TextMetrics::unlimited);
    Size s = TextMetrics::sizeOf(text_, style, width);
    // Rounded up to whole points: 57.2 becomes 58.
    return {std::ceil(s.width), std::ceil(s.height)};
}

} // namespace morvelt
