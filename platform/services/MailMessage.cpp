/*
 * Supplies the pieces the MIME message is built from: base64 for bodies, encoded words for the
 * subject, checks for addresses and MIME types, and the boundary and date used in the headers.
 * render runs MailMessageReader over the whole message and collects its output in one string, so
 * the reader alone decides the layout.
 */
#include "platform/services/MailMessage.h"

#include "platform/services/MailMessageReader.h"

#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"

#include <algorithm>
#include <ctime>

namespace morvelt {

namespace {

constexpr const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Padded base64 without line breaks. Each whole three-byte group gives four characters, and a one-
// or two-byte tail gives two or three characters padded with "=" to four. Example: 4 bytes give 8
// characters ending in "==".
std::string base64(std::string_view data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t n =
            uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += Alphabet[(n >> shift) & 63];
    }
    if (i < data.size()) {
        uint32_t n = uint32_t(uint8_t(data[i])) << 16;
        if (i + 1 < data.size()) n |= uint32_t(uint8_t(data[i + 1])) << 8;
        out += Alphabet[(n >> 18) & 63];
        out += Alphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// True for printable ASCII other than the MIME special characters; blanks, controls, DEL and bytes
// above 127 are refused.
bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127) return false;
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// Formats the time in UTC, which is why the offset is the fixed +0000.
std::string rfc5322Date()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

// The length of the UTF-8 sequence that begins with `lead` (1 for anything that is not a lead byte).
size_t sequenceLength(unsigned char lead)
{
    // Bytes from 0xF8 up count as length 1, as continuation bytes do, so a broken sequence still
    // moves the scan forward.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

// Examples: "a@b" passes, while "@b", "a@" and "a@b@c" fail.
bool MailMessage::isValidAddress(std::string_view address)
{
    if (address.empty() || address.size() > 254) return false;
    const size_t at = address.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == address.size()) return false;
    if (address.find('@', at + 1) != std::string_view::npos) return false;
    return std::all_of(address.begin(), address.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && std::string_view("\"<>(),;\\[]:").find(c) == std::string_view::npos;
    });
}

std::optional<std::vector<std::string>> MailMessage::parseRecipients(std::string_view typed)
{
    std::vector<std::string> recipients;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) recipients.push_back(std::move(current));
        current.clear();
    };
    for (char c : typed) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') flush();
        else current += c;
    }
    flush();
    if (recipients.empty()) return std::nullopt;
    for (const auto& address : recipients)
        if (!isValidAddress(address)) return std::nullopt;
    return recipients;
}

std::string MailMessage::base64Lines(std::string_view data)
{
    const std::string encoded = base64(data);
    std::string out;
    for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

std::string MailMessage::encodedWords(std::string_view text)
{
    std::string clean(text);
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // 45 bytes make 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays within 75.
    std::string out;
    size_t i = 0;
    // Each word takes as many whole UTF-8 sequences as fit in 45 bytes, and every word after the
    // first starts a folded line. Example: 44 ASCII bytes followed by a three-byte character make
    // a 44-byte word, because the character would reach 47.
    while (i < clean.size()) {
        size_t end = i;
        while (end < clean.size()) {
            const size_t next = end + sequenceLength(static_cast<unsigned char>(clean[end]));
            if (next - i > 45) break;
            end = std::min(next, clean.size());
        }
        if (end == i) end = std::min(i + 45, clean.size());
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(std::string_view(clean).substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string MailMessage::safeMimeType(std::string_view type)
{
    const size_t slash = type.find('/');
    // Example: "image/png" is kept; "text/plain; charset=x" fails on ";" and the blank, and
    // "text/" fails on its empty subtype.
    const bool ok = slash != std::string_view::npos && slash > 0 && slash + 1 < type.size() &&
        std::all_of(type.begin(), type.begin() + long(slash), isTokenChar) &&
        std::all_of(type.begin() + long(slash) + 1, type.end(), isTokenChar);
    return ok ? std::string(type) : std::string("application/octet-stream");
}

std::optional<std::string> MailMessage::render(const std::string& boundary, const std::string& date) const
{
    auto reader = MailMessageReader::open(*this, boundary, date);
    if (!reader) return std::nullopt;
    // The reader knows its size before reading, so one read fills the string; a shorter read or an
    // unreadable file gives none.
    std::string out(size_t((*reader)->size()), '\0');
    auto read = (*reader)->read(out.data(), out.size());
    if (!read || *read != out.size()) return std::nullopt;
    return out;
}

std::optional<std::string> MailMessage::render() const
{
    return render(newBoundary(), currentDate());
}

std::string MailMessage::newBoundary()
{
    // "=_" never occurs in base64 text or in the headers, so no part can hold the boundary.
    return "=_" + UUID::random().UUIDString();
}

std::string MailMessage::currentDate()
{
    return rfc5322Date();
}

} // namespace morvelt
