#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvelt {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);
bool isPlainAscii(std::string_view bytes);
// Appends the code point `cp` (at most U+10FFFF, no surrogate) as UTF-8.
void appendUtf8(std::string& out, uint32_t cp);

} // namespace morvelt
