#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextStyle.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextFieldDelegate.h"

#include <string>

namespace morvelt {

class TextFieldDelegate;

enum class TextBorderStyle { None = 0, Line, Bezel, RoundedRect };

// One line of editable text.
//
// A tap makes the field the first responder (when enabled and the delegate agrees): it starts editing
// (EditingDidBegin), the keyboard stand-in comes up and the caret goes to the end of the text; a tap
// while editing places the caret at the nearest character boundary. Editing happens at the caret: typed
// or pasted text replaces the selection, Backspace and Delete remove the selection or the character
// before or after the caret, the caret keys move it (Shift extends the selection from its anchor),
// SelectAll, Copy, Cut and Paste go through the general pasteboard. Every change goes through the
// delegate's should-change question, then changes the text and sends EditingChanged. The return key asks
// textFieldShouldReturn; when it agrees the field sends EditingDidEndOnExit and ends editing. Keys the
// field does not use (Escape, Tab, Up, Down) go up the responder chain. Resigning (or leaving the window)
// ends editing (EditingDidEnd) and the keyboard goes. `setText` changes the text without events, as on
// the platform, and puts the caret at its end.
//
// An input method's composition (`setMarkedText`) is shown in place of the selection, underlined, until
// typed text commits it. A secure field shows one bullet per character and never copies out: Copy and
// Cut do nothing.
//
// Where the text is drawn: `textRectForBounds` while not editing, `editingRectForBounds` while editing;
// both are virtual so that screens can inset the text. Text longer than that rectangle scrolls sideways
// while editing so that the caret stays in view; while not editing it shows from its start.
class TextField : public Control, public TextAttributes {
public:
    static std::shared_ptr<TextField> create(const Rect& frame = {}) { return make<TextField>(frame); }

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    const ImageRef& background() const { return background_; }
    void setBackground(ImageRef image);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isEditing() const { return editing_; }

    // The selection, in bytes of the UTF-8 text, on character boundaries; empty at the caret. Setting it
    // snaps both ends to boundaries within the text; the caret goes to its end.
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    size_t caretIndex() const { return caret_; }
    const std::string& markedText() const { return marked_; }

    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

    // For the renderer: the text as shown (bullets when secure, the composition in place of the
    // selection), the rectangle it is drawn in now, and the line's frame within that rectangle by the
    // vertical content alignment.
    std::string displayedText() const;
    Rect currentTextRect() const;
    Rect textLineRect() const;
    TextStyle textStyle() const;
    // In the field's coordinates: where the shown text starts (left of the line when scrolled), the
    // caret (empty unless editing without a selection), the selection and the composition (empty when
    // there is none). The renderer clips them to currentTextRect().
    double textOriginX() const;
    Rect caretRect() const;
    Rect selectionRect() const;
    Rect markedTextRect() const;
    // How far the text is scrolled to the left.
    double textScrollOffset() const { return scroll_; }
    static constexpr double caretWidth = 2;

    // Responder
    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool acceptsTextInput() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text, size_t cursor) override;
    bool pressKey(EditingKey key, KeyModifiers modifiers) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

protected:
    friend class View; // View::make constructs it
    explicit TextField(const Rect& frame = {}) : Control(frame), TextAttributes(Font::systemFont(12)) {}
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void didMoveToWindow() override;
    void boundsDidChange(const Rect& old) override;
    // TextAttributes
    void textAttributesChanged(TextChange change) override;

private:
    // Asks the delegate, then replaces `range` and puts the caret after the replacement; answers
    // whether the text changed.
    bool replace(TextRange range, const std::string& replacement);
    void replaceSelection(const std::string& replacement);
    void deleteForward();
    void moveCaret(size_t index, bool extend);
    bool copySelection();
    void paste();
    void returnKey();
    // The text with the composition in place of the selection, and indexes into it.
    std::string composedText() const;
    size_t composedCaret() const;
    // The x of a boundary of the composed text as shown, from textOriginX().
    double offsetOfComposed(size_t index) const;
    // The text's character boundary nearest to `x` (field coordinates).
    size_t caretIndexAtX(double x) const;
    // Scrolls so that the caret (or the composition's cursor) lies inside the text rectangle.
    void scrollToCaret();

    std::string placeholder_;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    ImageRef background_;
    bool secure_ = false;
    bool clearsOnBeginEditing_ = false;
    bool editing_ = false;
    bool forceResign_ = false;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    std::string marked_;
    size_t markedCursor_ = 0; // bytes into marked_
    double scroll_ = 0;
    // The text as the field last left it, so that a change from code (setText) is recognised.
    std::string editedText_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

// Removes the last UTF-8 character of `text`.
void eraseLastCharacter(std::string& text);

} // namespace morvelt
