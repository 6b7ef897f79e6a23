/*
 * Byte-offset helpers for UTF-8 text, counting code points: a boundary is the text's end or any
 * byte that is not a continuation byte (10xxxxxx). Each helper clamps the offset to the text size
 * and snaps it back to a boundary before moving.
 */
#include "platform/ui/Utf8Boundaries.h"

#include <algorithm>

namespace morvelt {

namespace {
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

size_t characterBoundaryAtOrBefore(std::string_view text, size_t offset)
{
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && isContinuation(text[offset])) --offset;
    return offset;
}

size_t previousCharacterBoundary(std::string_view text, size_t offset)
{
    offset = characterBoundaryAtOrBefore(text, offset);
    if (offset == 0) return 0;
    return characterBoundaryAtOrBefore(text, offset - 1);
}

size_t nextCharacterBoundary(std::string_view text, size_t offset)
{
    offset = characterBoundaryAtOrBefore(text, offset);
    if (offset >= text.size()) return text.size();
    ++offset;
    while (offset < text.size() && isContinuation(text[offset])) ++offset;
    return offset;
}

size_t characterCount(std::string_view text)
{
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

size_t offsetOfCharacter(std::string_view text, size_t count)
{
    size_t offset = 0;
    // Stops at the end: asking for 5 characters of "abc" gives 3.
    for (size_t i = 0; i < count && offset < text.size(); ++i) offset = nextCharacterBoundary(text, offset);
    return offset;
}

} // namespace morvelt
