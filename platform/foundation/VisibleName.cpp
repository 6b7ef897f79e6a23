/*
 * Rewrites a name byte by byte into a shown form. Each C0 control byte and DEL becomes a
 * three-byte UTF-8 control picture. A recognised UTF-8 line break or bidirectional control becomes
 * either the newline picture or a "<U+XXXX>" text. Every other byte is copied unchanged.
 * shownAsSymbol recognises the multi-byte sequences and appendUtf8 writes the pictures.
 */
#include "platform/foundation/VisibleName.h"

#include <array>
#include <cstdio>

namespace morvelt {

namespace {

// Writes only three-byte UTF-8, so code must lie in 0x800 to 0xFFFF; every caller passes a picture
// in the U+24xx range, e.g. 0x240A gives E2 90 8A.
void appendUtf8(std::string& out, unsigned code)
{
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
}

// The code point of the UTF-8 sequence at `at` when it is one of the characters shown as a symbol,
// with its length in bytes; 0 otherwise.
std::pair<unsigned, size_t> shownAsSymbol(std::string_view name, size_t at)
{
    // Bytes past the end read as 0, so a sequence cut off at the end of the name never matches and
    // is copied as it is.
    const auto byte = [&](size_t i) { return at + i < name.size() ? static_cast<unsigned char>(name[at + i]) : 0u; };
    if (byte(0) == 0xC2 && byte(1) == 0x85) return {0x85, 2};
    if (byte(0) == 0xD8 && byte(1) == 0x9C) return {0x61C, 2};
    if (byte(0) == 0xE2 && (byte(1) == 0x80 || byte(1) == 0x81) && (byte(2) & 0xC0) == 0x80) {
        // Rebuilds the code point from the two continuation bytes, e.g. E2 80 AE gives 0x202E and
        // E2 81 A6 gives 0x2066.
        const unsigned code = 0x2000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        const bool bidi = code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
            (code >= 0x2066 && code <= 0x2069);
        if (bidi || code == 0x2028 || code == 0x2029) return {code, 3};
    }
    return {0, 0};
}

} // namespace

std::string visibleName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u < 0x20) {
            appendUtf8(out, 0x2400 + u);
            ++i;
            continue;
        }
        if (u == 0x7F) {
            appendUtf8(out, 0x2421); // the symbol for delete
            ++i;
            continue;
        }
        const auto [code, length] = shownAsSymbol(name, i);
        if (length == 0) {
            // Bytes of any unmatched or invalid sequence are copied one at a time, unchanged.
            out += name[i++];
            continue;
        }
        if (code == 0x85 || code == 0x2028 || code == 0x2029) {
            appendUtf8(out, 0x2424); // the symbol for newline
        } else {
            std::array<char, 12> text{};
            // Every code reaching here has four hex digits, so the eight characters and the NUL
            // fit in the buffer.
            std::snprintf(text.data(), text.size(), "<U+%04X>", code);
            out += text.data();
        }
        i += length;
    }
    return out;
}

} // namespace morvelt
