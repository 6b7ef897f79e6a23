// TextField: editing at the caret (typing, deleting, caret keys, selection, pasteboard, composition).

#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/Utf8Boundaries.h"

#include <algorithm>

namespace morvelt {

namespace {

// Pasted text stays on one line: each line break becomes a space.
std::string oneLine(const std::string& text)
{
    // A CR followed by LF is skipped so the pair gives one space, e.g. "a\r\nb" becomes "a b"; a
    // lone CR or LF also becomes a space.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return out;
}

} // namespace

TextRange TextField::selectedRange() const
{
    // The anchor stays where a selection began, so either end may be smaller: anchor 5, caret 2
    // gives {2, 3}.
    const size_t start = std::min(caret_, anchor_);
    return {start, std::max(caret_, anchor_) - start};
}

void TextField::setSelectedRange(TextRange range)
{
    // Both ends snap back to a character start; the caret never lands before the anchor.
    const size_t start = characterBoundaryAtOrBefore(text_, range.location);
    const size_t end = characterBoundaryAtOrBefore(text_, range.location + std::min(range.length, text_.size()));
    anchor_ = start;
    caret_ = std::max(start, end);
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::moveCaret(size_t index, bool extend)
{
    caret_ = characterBoundaryAtOrBefore(text_, index);
    // Without extend the selection collapses; with it, the selection runs from the fixed anchor to
    // the caret.
    if (!extend) anchor_ = caret_;
    scrollToCaret();
    setNeedsDisplay();
}

bool TextField::replace(TextRange range, const std::string& replacement)
{
    // A refusing delegate leaves text, caret and selection untouched.
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    text_.replace(range.location, range.length, replacement);
    editedText_ = text_;
    // The caret collapses after the inserted bytes: "abc" with {1, 1} replaced by "XY" gives
    // "aXYc", caret at 3.
    caret_ = anchor_ = range.location + replacement.size();
    scrollToCaret();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    return true;
}

void TextField::replaceSelection(const std::string& replacement)
{
    marked_.clear(); // committed, or refused: the composition ends either way
    const TextRange range = selectedRange();
    // Nothing to delete or insert: no delegate question and no EditingChanged.
    if (range.length == 0 && replacement.empty()) return;
    // The text is unchanged, but the cleared composition must vanish from the screen.
    if (!replace(range, replacement)) setNeedsDisplay();
}

void TextField::insertText(const std::string& text)
{
    if (!editing_) return;
    auto self = sharedView();
    size_t start = 0;
    // Each newline acts as the return key: "ab\ncd" inserts "ab", presses return, and inserts "cd"
    // only if the field is still editing.
    while (start <= text.size()) {
        size_t newline = text.find('\n', start);
        std::string piece = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        if (!piece.empty()) replaceSelection(piece);
        if (newline == std::string::npos || !editing_) break;
        returnKey();
        start = newline + 1;
    }
}

void TextField::returnKey()
{
    auto self = sharedView();
    auto d = delegate();
    // A refusing delegate keeps the field editing; otherwise the exit action goes out before
    // resigning.
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    resignFirstResponder();
}

void TextField::deleteBackward()
{
    if (!editing_) return;
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        replace(selection, "");
    } else if (caret_ > 0) {
        // One whole UTF-8 character goes: in "aé" with the caret at 3 the range is {1, 2}.
        const size_t previous = previousCharacterBoundary(text_, caret_);
        replace({previous, caret_ - previous}, "");
    }
}

void TextField::deleteForward()
{
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        replace(selection, "");
    } else if (caret_ < text_.size()) {
        replace({caret_, nextCharacterBoundary(text_, caret_) - caret_}, "");
    }
}

bool TextField::copySelection()
{
    const TextRange selection = selectedRange();
    // The false result also stops Cut from deleting.
    if (secure_ || selection.length == 0) return false; // a secret never leaves the field
    Pasteboard::general().setString(text_.substr(selection.location, selection.length));
    return true;
}

void TextField::paste()
{
    // An empty pasteboard leaves text and composition as they are.
    const std::string text = oneLine(Pasteboard::general().string());
    if (!text.empty()) replaceSelection(text);
}

void TextField::setMarkedText(const std::string& text, size_t cursor)
{
    if (!editing_) return;
    marked_ = text;
    // The cursor counts characters of the marked text and is stored as a byte offset into it.
    markedCursor_ = offsetOfCharacter(marked_, cursor);
    scrollToCaret();
    setNeedsDisplay();
}

bool TextField::pressKey(EditingKey key, KeyModifiers modifiers)
{
    if (!editing_) return Control::pressKey(key, modifiers);
    auto self = sharedView();
    const TextRange selection = selectedRange();
    // Unshifted Left or Right with a selection only collapses it to its start or end.
    const bool collapse = !modifiers.shift && selection.length > 0;
    switch (key) {
    case EditingKey::Left:
        moveCaret(collapse ? selection.location : previousCharacterBoundary(text_, caret_), modifiers.shift);
        return true;
    case EditingKey::Right:
        moveCaret(collapse ? selection.location + selection.length : nextCharacterBoundary(text_, caret_),
                  modifiers.shift);
        return true;
    case EditingKey::Home: moveCaret(0, modifiers.shift); return true;
    case EditingKey::End: moveCaret(text_.size(), modifiers.shift); return true;
    case EditingKey::Backspace: deleteBackward(); return true;
    case EditingKey::Delete: deleteForward(); return true;
    case EditingKey::SelectAll:
        anchor_ = 0;
        moveCaret(text_.size(), true);
        return true;
    case EditingKey::Copy: copySelection(); return true;
    case EditingKey::Cut:
        // Uses the selection read before copying; in a secure field nothing is cut.
        if (copySelection()) replace(selection, "");
        return true;
    case EditingKey::Paste: paste(); return true;
    case EditingKey::Return: returnKey(); return true;
    case EditingKey::Tab:
    case EditingKey::Escape:
    case EditingKey::Up:
    case EditingKey::Down: break;
    }
    return Control::pressKey(key, modifiers);
}

} // namespace morvelt
