/*
 * Encodes code points as UTF-8 and checks bytes for plain ASCII or for well-formed UTF-8.
 */
#include "core/Utf8.h"

namespace morvelt {

void appendUtf8(std::string& out, uint32_t cp)
{
    // The code point's size picks the byte count: U+00E9 becomes 0xC3 0xA9.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool isPlainAscii(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0, n = bytes.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            i++;
            continue;
        }
        int len;
        uint32_t cp, min;
        // The lead byte gives the length, its payload bits and the smallest code point that length
        // may hold; a stray continuation byte, or a byte of 0xF8 or above, is refused.
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
        else return false;
        // A sequence cut off by the end of the bytes is invalid.
        if (i + len > n) return false;
        for (int k = 1; k < len; k++) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

} // namespace morvelt
