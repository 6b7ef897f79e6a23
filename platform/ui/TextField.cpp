#include "platform/ui/TextField.h"

#include "platform/graphics/TextMetrics.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/Touch.h"

namespace morvelt {

void eraseLastCharacter(std::string& text)
{
    if (text.empty()) return;
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

void TextField::textAttributesChanged(TextChange)
{
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder)
{
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    borderStyle_ = style;
    setNeedsDisplay();
}

void TextField::setBackground(ImageRef image)
{
    background_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    secure_ = secure;
    setNeedsDisplay();
}

Rect TextField::textRectForBounds(const Rect& bounds) const
{
    if (borderStyle_ == TextBorderStyle::None) return bounds;
    return bounds.insetBy(7, 0);
}

Rect TextField::editingRectForBounds(const Rect& bounds) const
{
    return textRectForBounds(bounds);
}

std::string TextField::displayedText() const
{
    if (!secure_) return text_;
    std::string bullets;
    for (unsigned char c : text_)
        if ((c & 0xC0) != 0x80) bullets += "\u2022";
    return bullets;
}

Rect TextField::currentTextRect() const
{
    return editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
}

Rect TextField::textLineRect() const
{
    const Rect r = currentTextRect();
    const double line = TextMetrics::lineHeight(font_);
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Top: return {r.x(), r.y(), r.width(), line};
    case ContentVerticalAlignment::Bottom: return {r.x(), r.maxY() - line, r.width(), line};
    case ContentVerticalAlignment::Fill: return r;
    case ContentVerticalAlignment::Center: break;
    }
    return {r.x(), r.y() + (r.height() - line) / 2, r.width(), line};
}

TextStyle TextField::textStyle() const
{
    return attributesStyle(LineBreakMode::Clip, 1);
}

bool TextField::canBecomeFirstResponder() const
{
    if (!isEnabled() || !window()) return false;
    auto d = delegate();
    return !d || d->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

bool TextField::canResignFirstResponder() const
{
    if (forceResign_) return true;
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder()
{
    editing_ = true;
    if (clearsOnBeginEditing_) text_.clear();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    editing_ = false;
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
}

void TextField::didMoveToWindow()
{
    Control::didMoveToWindow();
    if (!window() && isFirstResponder()) {
        // Taken off screen: editing ends whatever the delegate says.
        forceResign_ = true;
        resignFirstResponder();
        forceResign_ = false;
    }
}

void TextField::replace(TextRange range, const std::string& replacement)
{
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return;
    text_.replace(range.location, range.length, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
}

void TextField::insertText(const std::string& text)
{
    if (!editing_) return;
    auto self = sharedView();
    size_t start = 0;
    while (start <= text.size()) {
        size_t newline = text.find('\n', start);
        std::string piece = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        if (!piece.empty()) replace({text_.size(), 0}, piece);
        if (newline == std::string::npos) break;
        auto d = delegate();
        if (!d || d->textFieldShouldReturn(*this)) sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
        start = newline + 1;
    }
}

void TextField::deleteBackward()
{
    if (!editing_ || text_.empty()) return;
    std::string shorter = text_;
    eraseLastCharacter(shorter);
    replace({shorter.size(), text_.size() - shorter.size()}, "");
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    const bool wasTracking = isTracking();
    Control::touchesEnded(touches, event);
    if (!wasTracking || touches.empty() || !isEnabled()) return;
    if (pointInside(touches.front()->locationInView(this), &event)) becomeFirstResponder();
}

} // namespace morvelt
