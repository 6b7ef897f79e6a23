/*
 * A multi-line text view that scrolls. The text is laid out on demand at the width inside the
 * insets and kept in layout_, and layoutSubviews sizes the scroll content from that height. Text
 * and metric changes mark the layout stale and ask for layout and redraw, so the next textLayout
 * call rebuilds it. Typing needs an editable first responder; text is appended at the end,
 * deletion removes the last character, and each change notifies the delegate.
 */
#include "platform/ui/TextView.h"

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

double TextView::textWidth() const
{
    return std::max(0.0, bounds().width() - 2 * textInset);
}

std::shared_ptr<const TextBlockLayout> TextView::textLayout() const
{
    const double width = textWidth();
    // An empty text drops the cached layout so nothing stale is reused later; a zero width keeps
    // it.
    if (text_.empty()) layout_.reset();
    if (text_.empty() || width <= 0) return nullptr; // nothing to show: no need to lay a long text out
    // Rebuilt when marked stale or when width or alignment differ; the old layout is handed over
    // for reuse.
    if (!layout_ || layoutIsStale_ || layout_->width() != width || layout_->style().alignment != alignment_) {
        layout_ = std::make_shared<const TextBlockLayout>(text_, textStyle(), width, layout_.get());
        layoutIsStale_ = false;
    }
    return layout_;
}

Rect TextView::textRect() const
{
    auto layout = textLayout();
    return {textInset, textInset, textWidth(), layout ? std::ceil(layout->height()) : 0};
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    const Rect r = textRect();
    // Content height is the text's rounded-up height plus the inset above and below: 40.2 gives 41
    // + 16 = 57.
    setContentSize({bounds().width(), r.height() + 2 * textInset});
}

void TextView::textChanged()
{
    layoutIsStale_ = true;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::textAttributesChanged(TextChange change)
{
    // Only metric changes move the text; other changes just redraw.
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
    // Needs editability and a window; a delegate may still refuse.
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
    // An editable view takes a tap as a request to edit and keeps it from the scroll view.
    if (editable_) {
        becomeFirstResponder();
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

} // namespace morvelt
