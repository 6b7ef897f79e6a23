#pragma once

#include <cstddef>
#include <string_view>

namespace morvelt {

// Character boundaries of UTF-8 text, as byte offsets. A character here is a code point: a boundary is
// never inside one. Offsets past the end count as the end.
size_t previousCharacterBoundary(std::string_view text, size_t offset);
size_t nextCharacterBoundary(std::string_view text, size_t offset);
// The boundary at or before `offset`.
size_t characterBoundaryAtOrBefore(std::string_view text, size_t offset);
size_t characterCount(std::string_view text);
// The offset of the boundary after `count` characters (the end when the text is shorter).
size_t offsetOfCharacter(std::string_view text, size_t count);

} // namespace morvelt
