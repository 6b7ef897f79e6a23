#include "platform/ui/TextView.h"

#include "platform/graphics/TextMetrics.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextViewDelegate.h"

#include <cmath>

namespace morvelt {

void TextView::didInit()
{
    ScrollView::didInit();
    setBackgroundColor(Color::whiteColor());
    setAlwaysBounceVertical(false);
}

TextStyle TextView::textStyle() const
{
    return attributesStyle(LineBreakMode::WordWrap, 0);
}

Rect TextView::textRect() const
{
    const double width = std::max(0.0, bounds().width() - 2 * textInset);
    Size s = text_.empty() ? Size{0, 0} : TextMetrics::sizeOf(text_, font_, width);
    return {textInset, textInset, width, std::ceil(s.height)};
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    const Rect r = textRect();
    setContentSize({bounds().width(), r.height() + 2 * textInset});
}

void TextView::textChanged()
{
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::textAttributesChanged(TextChange change)
{
    if (change == TextChange::Metrics) textChanged();
    else setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

bool TextView::canBecomeFirstResponder() const
{
    if (!editable_ || !window()) return false;
    auto d = delegate();
    return !d || d->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder()
{
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void TextView::didMoveToWindow()
{
    ScrollView::didMoveToWindow();
    if (!window() && isFirstResponder()) resignFirstResponder();
}

void TextView::insertText(const std::string& text)
{
    if (!editable_ || !isFirstResponder()) return;
    text_ += text;
    textChanged();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void TextView::deleteBackward()
{
    if (!editable_ || !isFirstResponder() || text_.empty()) return;
    eraseLastCharacter(text_);
    textChanged();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (editable_) {
        becomeFirstResponder();
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

} // namespace morvelt
