/*
 * Setters for the shared text attributes, each storing its value and reporting the kind of change
 * to the owner, plus the TextStyle the owner draws with.
 */
#include "platform/ui/TextAttributes.h"

namespace morvelt {

void TextAttributes::setText(const std::string& text)
{
    // Only the text is compared; setting the same font, colour or alignment still notifies the
    // owner.
    if (text == text_) return;
    text_ = text;
    textAttributesChanged(TextChange::Metrics);
}

void TextAttributes::setFont(const Font& font)
{
    font_ = font;
    textAttributesChanged(TextChange::Metrics);
}

void TextAttributes::setTextColor(const Color& color)
{
    textColor_ = color;
    textAttributesChanged(TextChange::Appearance);
}

void TextAttributes::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    textAttributesChanged(TextChange::Appearance);
}

// The line breaking and line count come from the owner; TextField passes Clip and 1.
TextStyle TextAttributes::attributesStyle(LineBreakMode lineBreakMode, int numberOfLines) const
{
    TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.lineBreakMode = lineBreakMode;
    style.numberOfLines = numberOfLines;
    return style;
}

} // namespace morvelt
