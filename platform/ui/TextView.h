#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextBlockLayout.h"
#include "platform/graphics/TextStyle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextAttributes.h"

#include <string>

namespace morvelt {

class TextViewDelegate;

// Several lines of text that scroll. The text is wrapped at the width less `textInset` on each side;
// the content size follows the text. An editable text view becomes first responder on a tap (keyboard
// stand-in up) and takes typed text; a read-only one (`setEditable(false)`) only scrolls.
class TextView : public ScrollView, public TextAttributes {
public:
    static std::shared_ptr<TextView> create(const Rect& frame = {}) { return make<TextView>(frame); }

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    static constexpr double textInset = 8;
    // For the renderer: the text's rectangle in content coordinates and its style.
    Rect textRect() const;
    TextStyle textStyle() const;
    // The text laid out at the width of textRect(), made when first asked for and kept until the text,
    // the font, the alignment or that width changes, so that layout and redraw do not lay out the whole
    // text again. Null while the text is empty or has no width.
    std::shared_ptr<const TextBlockLayout> textLayout() const;

    // Responder
    bool canBecomeFirstResponder() const override;
    bool acceptsTextInput() const override { return editable_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    void layoutSubviews() override;

protected:
    friend class View; // View::make constructs it
    explicit TextView(const Rect& frame = {}) : ScrollView(frame), TextAttributes(Font::systemFont(12)) {}
    void didInit() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void didMoveToWindow() override;
    // TextAttributes
    void textAttributesChanged(TextChange change) override;

private:
    void textChanged();

    double textWidth() const;

    bool editable_ = true;
    std::weak_ptr<TextViewDelegate> delegate_;
    // Kept after a text change too, so that the new layout can take the unchanged paragraphs from it.
    mutable std::shared_ptr<const TextBlockLayout> layout_;
    mutable bool layoutIsStale_ = false;
};

} // namespace morvelt
