// TextField: where the shown text, the caret, the selection and the composition lie, and the sideways
// scrolling that keeps the caret in view.

#include "platform/graphics/TextMetrics.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Utf8Boundaries.h"

#include <algorithm>

namespace morvelt {

namespace {

// Three UTF-8 bytes per bullet, so shown offsets are three times the character counts.
constexpr std::string_view bullet = "\u2022";

} // namespace

std::string TextField::composedText() const
{
    // The marked text replaces the selection on screen only: "abcd" with {1, 2} selected and "x"
    // marked shows "axd".
    if (marked_.empty()) return text_;
    const TextRange selection = selectedRange();
    std::string composed = text_;
    composed.replace(selection.location, selection.length, marked_);
    return composed;
}

std::string TextField::displayedText() const
{
    std::string composed = composedText();
    if (!secure_) return composed;
    std::string bullets;
    // One bullet per character, so shown bytes no longer line up with composed ones.
    for (size_t n = characterCount(composed); n > 0; --n) bullets += bullet;
    return bullets;
}

size_t TextField::composedCaret() const
{
    // While composing, the caret is the selection start plus the cursor inside the marked text.
    return marked_.empty() ? caret_ : selectedRange().location + markedCursor_;
}

double TextField::offsetOfComposed(size_t index) const
{
    const std::string shown = displayedText();
    // The byte index becomes the bullets before it: index 3 in "aé" is two characters, so byte 6.
    if (secure_) index = characterCount(std::string_view(composedText()).substr(0, index)) * bullet.size();
    return TextMetrics::caretOffset(shown, font_, index);
}

size_t TextField::caretIndexAtX(double x) const
{
    const std::string shown = displayedText();
    size_t index = TextMetrics::caretIndexAt(shown, font_, x - textOriginX());
    const std::string composed = composedText();
    if (secure_) index = offsetOfCharacter(composed, index / bullet.size());
    if (marked_.empty()) return index;
    // A point on the composition goes to where the composition stands.
    const TextRange selection = selectedRange();
    if (index <= selection.location) return index;
    if (index < selection.location + marked_.size()) return selection.location;
    // Past the composition, marked bytes come off and the selection's go back: "abcd", {1, 2}
    // selected, "xyz" marked, composed index 5 maps to 4.
    return index - marked_.size() + selection.length;
}

double TextField::textOriginX() const
{
    const Rect line = textLineRect();
    const double width = offsetOfComposed(composedText().size());
    const double room = std::max(0.0, line.width() - caretWidth);
    // Text too wide is left-aligned and shifted by the scroll; alignment applies only when it
    // fits.
    if (width > room) return line.x() - scroll_;
    switch (alignment_) {
    case TextAlignment::Center: return line.x() + (room - width) / 2;
    case TextAlignment::Right: return line.x() + room - width;
    case TextAlignment::Left: break;
    }
    return line.x();
}

void TextField::scrollToCaret()
{
    if (!editing_) {
        scroll_ = 0;
        return;
    }
    const double width = offsetOfComposed(composedText().size());
    const double room = std::max(0.0, textLineRect().width() - caretWidth);
    if (width <= room) {
        scroll_ = 0;
        return;
    }
    const double x = offsetOfComposed(composedCaret());
    // Scrolls only as far as needed to bring the caret into view, within the overflow: width 300,
    // room 100, caret at 250 from scroll 0 gives 150.
    if (x - scroll_ > room) scroll_ = x - room;
    if (x < scroll_) scroll_ = x;
    scroll_ = std::clamp(scroll_, 0.0, width - room);
}

Rect TextField::caretRect() const
{
    // A selection without composition shows no caret; while composing the caret shows inside the
    // marked text.
    if (!editing_ || (marked_.empty() && caret_ != anchor_)) return {};
    const Rect line = textLineRect();
    return {textOriginX() + offsetOfComposed(composedCaret()), line.y(), caretWidth, line.height()};
}

Rect TextField::selectionRect() const
{
    const TextRange selection = selectedRange();
    // While composing, the marked text stands where the selection was, so no selection is drawn.
    if (!editing_ || !marked_.empty() || selection.length == 0) return {};
    const Rect line = textLineRect();
    const double origin = textOriginX();
    const double start = offsetOfComposed(selection.location);
    const double end = offsetOfComposed(selection.location + selection.length);
    return {origin + start, line.y(), end - start, line.height()};
}

Rect TextField::markedTextRect() const
{
    if (!editing_ || marked_.empty()) return {};
    const Rect line = textLineRect();
    const double origin = textOriginX();
    const size_t location = selectedRange().location;
    const double start = offsetOfComposed(location);
    const double end = offsetOfComposed(location + marked_.size());
    return {origin + start, line.y(), end - start, line.height()};
}

} // namespace morvelt
