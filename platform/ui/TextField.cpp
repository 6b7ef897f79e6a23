/*
 * Implements TextField's reactions to attribute and bounds changes, its text rectangles and its
 * first-responder lifecycle. A tap ends in touchesEnded, which asks to become first responder;
 * didBecomeFirstResponder then starts editing with the caret at the end, and
 * didResignFirstResponder ends it. editedText_ keeps the text as the field last left it, so
 * textAttributesChanged can tell a setText from code and reset the caret, anchor and composition.
 * Changes to the text, font, bounds or secure mode rescroll so the caret stays visible.
 */
#include "platform/ui/TextField.h"

#include "platform/graphics/TextMetrics.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Utf8Boundaries.h"

namespace morvelt {

void eraseLastCharacter(std::string& text)
{
    // The boundary before the end is the start of the last UTF-8 character, so a multi-byte
    // character is erased whole.
    text.erase(previousCharacterBoundary(text, text.size()));
}

void TextField::textAttributesChanged(TextChange)
{
    if (text_ != editedText_) {
        // Set from code: the caret goes to the end and a composition is dropped.
        editedText_ = text_;
        // For example, setText("abc") puts both caret and anchor at 3, an empty selection at the
        // end.
        caret_ = anchor_ = text_.size();
        marked_.clear();
    }
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::boundsDidChange(const Rect& old)
{
    Control::boundsDidChange(old);
    // A new width can leave the caret outside the text rectangle.
    scrollToCaret();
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
    // Bullets give the text another width, so the scroll is worked out again.
    scrollToCaret();
    setNeedsDisplay();
}

Rect TextField::textRectForBounds(const Rect& bounds) const
{
    if (borderStyle_ == TextBorderStyle::None) return bounds;
    // Bordered fields are inset by 7 points horizontally and none vertically.
    return bounds.insetBy(7, 0);
}

Rect TextField::editingRectForBounds(const Rect& bounds) const
{
    return textRectForBounds(bounds);
}

Rect TextField::currentTextRect() const
{
    // Chosen by editing_, so an override of either rectangle takes effect in its own mode.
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
    // Clip on one line: the field never wraps.
    return attributesStyle(LineBreakMode::Clip, 1);
}

bool TextField::canBecomeFirstResponder() const
{
    // A disabled field or one outside a window refuses without asking the delegate; with no
    // delegate, it accepts.
    if (!isEnabled() || !window()) return false;
    auto d = delegate();
    return !d || d->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

bool TextField::canResignFirstResponder() const
{
    // Set only by didMoveToWindow, to end editing without the delegate's consent.
    if (forceResign_) return true;
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder()
{
    editing_ = true;
    // Cleared in place, not through setText, so no change is reported; editedText_ is updated
    // right after.
    if (clearsOnBeginEditing_) text_.clear();
    editedText_ = text_;
    caret_ = anchor_ = text_.size();
    marked_.clear();
    scrollToCaret();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    editing_ = false;
    marked_.clear();
    // The selection collapses onto the caret.
    anchor_ = caret_;
    scrollToCaret();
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
        // Reset so that later resigns ask the delegate again.
        forceResign_ = false;
    }
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Taken before Control::touchesEnded runs, so the tap is judged by the tracking state it ended
    // in.
    const bool wasTracking = isTracking();
    Control::touchesEnded(touches, event);
    if (!wasTracking || touches.empty() || !isEnabled()) return;
    const Point at = touches.front()->locationInView(this);
    // A touch lifted outside the field places no caret.
    if (!pointInside(at, &event)) return;
    auto self = sharedView(); // the delegate's answers may take the field away
    // Checks editing_ again, as the delegate's callbacks run during becomeFirstResponder.
    if (!becomeFirstResponder() || !editing_) return;
    // false collapses the selection at the tapped boundary instead of extending it.
    moveCaret(caretIndexAtX(at.x), false);
}

} // namespace morvelt
