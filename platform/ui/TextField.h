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
// (EditingDidBegin), the keyboard stand-in comes up. Typed text goes through the delegate's
// should-change question, then changes the text and sends EditingChanged. The return key asks
// textFieldShouldReturn and sends EditingDidEndOnExit. Resigning (or leaving the window) ends editing
// (EditingDidEnd) and the keyboard goes. `setText` changes the text without events, as on the platform.
//
// Where the text is drawn: `textRectForBounds` while not editing, `editingRectForBounds` while editing;
// both are virtual so that screens can inset the text. With secure entry the renderer shows
// `displayedText()`, one bullet per character.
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

    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

    // For the renderer: the text as shown (bullets when secure), the rectangle it is drawn in now, and
    // the line's frame within that rectangle by the vertical content alignment.
    std::string displayedText() const;
    Rect currentTextRect() const;
    Rect textLineRect() const;
    TextStyle textStyle() const;

    // Responder
    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool acceptsTextInput() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

protected:
    friend class View; // View::make constructs it
    explicit TextField(const Rect& frame = {}) : Control(frame), TextAttributes(Font::systemFont(12)) {}
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void didMoveToWindow() override;
    // TextAttributes
    void textAttributesChanged(TextChange change) override;

private:
    void replace(TextRange range, const std::string& replacement);

    std::string placeholder_;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    ImageRef background_;
    bool secure_ = false;
    bool clearsOnBeginEditing_ = false;
    bool editing_ = false;
    bool forceResign_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

// Removes the last UTF-8 character of `text`.
void eraseLastCharacter(std::string& text);

} // namespace morvelt
