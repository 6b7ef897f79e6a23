#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// One file attached to a mail: its bytes held in memory, or, when `path` is set, a local file that is
// read in pieces while the mail is sent (`fileSize` is its size when it was attached, for showing).
struct MailAttachment {
    std::string data = {};
    std::string mimeType = {};
    std::string fileName = {};
    std::string path = {};
    uint64_t fileSize = 0;

    uint64_t size() const { return path.empty() ? data.size() : fileSize; }
};

// A mail as the composer sends it: a multipart/mixed MIME message whose text and attachments are
// base64 parts. Everything typed (subject, file names) is carried as encoded words or encoded
// parameters, so no typed text can add a header, a part or a recipient; recipients are checked
// addresses, given to the server separately.
struct MailMessage {
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    std::string body;
    std::vector<MailAttachment> attachments;

    // The whole message with CRLF line ends, as MailMessageReader produces it (which sending uses, so
    // that the attachments are never held encoded); an attachment file that cannot be read gives none.
    // `boundary` must not occur in any part (base64 parts never hold "=_"), `date` is an RFC 5322 date.
    std::optional<std::string> render(const std::string& boundary, const std::string& date) const;
    // render() with a random boundary and the current date.
    std::optional<std::string> render() const;
    // A random boundary that no part can hold, and the current date.
    static std::string newBoundary();
    static std::string currentDate();

    // A plain address "local@domain": printable ASCII without blanks, quotes, "<>", "()", ",", ";",
    // "\" or control characters, one "@" with text on both sides, at most 254 bytes.
    static bool isValidAddress(std::string_view address);
    // The addresses typed into a recipients field, separated by ",", ";" or blanks; none when any of
    // them is not a valid address or there is none.
    static std::optional<std::vector<std::string>> parseRecipients(std::string_view typed);
    // Base64 of `data` in lines of 76 characters, each ending with CRLF.
    static std::string base64Lines(std::string_view data);
    // RFC 2047 encoded words (UTF-8, base64) for a header value, never splitting a UTF-8 sequence;
    // line breaks in the text become blanks.
    static std::string encodedWords(std::string_view text);
    // A MIME type that is "type/subtype" of token characters, else "application/octet-stream".
    static std::string safeMimeType(std::string_view type);
};

} // namespace morvelt
