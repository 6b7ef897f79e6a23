#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextStyle.h"

#include <string>
#include <utility>

namespace morvelt {

// The text, font, colour and alignment that the views showing text (Label, TextField, TextView) keep,
// with their accessors. Each setter stores the value and then tells the owning view through
// `textAttributesChanged`, which decides what to redo: a text or font change can alter the text's size
// (`TextChange::Metrics`), a colour or alignment change only its drawing (`TextChange::Appearance`).
// Setting the text it already has changes nothing and tells no one.
class TextAttributes {
public:
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

protected:
    enum class TextChange { Metrics, Appearance };

    explicit TextAttributes(Font font) : font_(std::move(font)) {}
    ~TextAttributes() = default;
    TextAttributes(const TextAttributes&) = delete;
    TextAttributes& operator=(const TextAttributes&) = delete;

    virtual void textAttributesChanged(TextChange change) = 0;
    // The style these attributes draw in, with the owner's line breaking.
    TextStyle attributesStyle(LineBreakMode lineBreakMode, int numberOfLines) const;

    // The owners edit the text in place as the user types.
    std::string text_;
    Font font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
};

} // namespace morvelt
