#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextStyle.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/View.h"

#include <string>

namespace morvelt {

// Read-only text. The text is drawn vertically centred in the bounds, on `numberOfLines` lines at most
// (0: as many as fit), broken or truncated by `lineBreakMode`. With `adjustsFontSizeToFitWidth` a
// single-line label shrinks its font (never below `minimumFontSize`) until the text fits the width;
// `effectiveFont()` is the font it is drawn in. Takes no touches by default; the background is white
// until set, as on the platform.
class Label : public View, public TextAttributes {
public:
    static std::shared_ptr<Label> create(const Rect& frame = {}) { return make<Label>(frame); }

    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);

    // What the renderer draws: the font after shrinking, the colour of the current state.
    Font effectiveFont() const;
    Color currentTextColor() const;
    TextStyle textStyle() const;
    // Where the text's lines lie in the bounds (vertically centred, full width).
    Rect textRect() const;

    Size sizeThatFits(Size size) const override;

protected:
    friend class View; // View::make constructs it
    explicit Label(const Rect& frame = {}) : View(frame), TextAttributes(Font::systemFont(17)) {}
    void didInit() override;
    // TextAttributes
    void textAttributesChanged(TextChange change) override;

private:
    void changed();

    Color highlightedTextColor_ = Color::whiteColor();
    bool highlighted_ = false;
    bool enabled_ = true;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
    bool adjustsFontSizeToFitWidth_ = false;
    double minimumFontSize_ = 0;
    // Shrink-to-fit result for (text, font, width); measuring is costly.
    mutable bool fitValid_ = false;
    mutable double fitWidth_ = 0;
    mutable Font fitFont_;
};

} // namespace morvelt
