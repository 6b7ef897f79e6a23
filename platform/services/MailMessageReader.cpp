/*
 * Streams a MailMessage as MIME text without holding its attachments encoded. open turns the
 * message into segments: header text, and base64 parts that point either at an attachment's bytes
 * inside the message or at a file. It also adds up the total size in advance. read copies from
 * pending_, and fill refills pending_ with the next text segment or the next piece of up to 57 ×
 * 1024 input bytes, encoded. The message given to open must outlive the reader, since in-memory
 * attachments are referenced, not copied.
 */
#include "platform/services/MailMessageReader.h"

#include "platform/services/MailMessage.h"

#include "platform/foundation/URL.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace morvelt {

namespace {

constexpr const char* base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 57 bytes make one line of 76 base64 characters; a piece is 1024 lines.
constexpr size_t LineBytes = 57;
constexpr size_t PieceBytes = LineBytes * 1024;

// Appends the base64 lines of `n` bytes (whole lines, the last one possibly short) to `out`.
void appendBase64Lines(const unsigned char* p, size_t n, std::string& out)
{
    // Each line starts its three-byte grouping afresh, so only its last group can be padded.
    // Because every piece but the last holds whole 57-byte lines, encoding piece by piece gives
    // the same text as encoding the file at once.
    for (size_t line = 0; line < n; line += LineBytes) {
        const size_t end = std::min(n, line + LineBytes);
        size_t i = line;
        for (; i + 2 < end; i += 3) {
            const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
            out += base64Digits[(v >> 18) & 63];
            out += base64Digits[(v >> 12) & 63];
            out += base64Digits[(v >> 6) & 63];
            out += base64Digits[v & 63];
        }
        if (i < end) {
            uint32_t v = uint32_t(p[i]) << 16;
            if (i + 1 < end) v |= uint32_t(p[i + 1]) << 8;
            out += base64Digits[(v >> 18) & 63];
            out += base64Digits[(v >> 12) & 63];
            out += i + 1 < end ? base64Digits[(v >> 6) & 63] : '=';
            out += '=';
        }
        out += "\r\n";
    }
}

} // namespace

uint64_t MailMessageReader::base64LinesLength(uint64_t bytes)
{
    // Must match what appendBase64Lines writes, since open adds it into size_. Example: 100 bytes
    // give 136 characters in two lines, 140 bytes with the CRLFs; 0 bytes give 0.
    const uint64_t characters = (bytes + 2) / 3 * 4;
    return characters + 2 * ((characters + 75) / 76);
}

void MailMessageReader::addText(std::string text)
{
    // Adjacent text is merged, so fill hands it out in one go.
    if (!segments_.empty() && !segments_.back().encoded) {
        segments_.back().text += text;
        return;
    }
    Segment segment;
    segment.text = std::move(text);
    segments_.push_back(std::move(segment));
}

Result<std::unique_ptr<MailMessageReader>> MailMessageReader::open(const MailMessage& message,
                                                                   const std::string& boundary, const std::string& date)
{
    std::unique_ptr<MailMessageReader> reader(new MailMessageReader());
    std::string head;
    head += "From: " + message.from + "\r\n";
    std::string recipients;
    for (const auto& address : message.to) recipients += (recipients.empty() ? "" : ",\r\n ") + address;
    head += "To: " + recipients + "\r\n";
    head += "Subject: " + MailMessage::encodedWords(message.subject) + "\r\n";
    head += "Date: " + date + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    head += "\r\n";
    head += "--" + boundary + "\r\n";
    head += "Content-Type: text/plain; charset=UTF-8\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
    head += MailMessage::base64Lines(message.body);
    reader->addText(std::move(head));
    for (const auto& attachment : message.attachments) {
        // The name as an RFC 2231 parameter: percent-escaped UTF-8, nothing else can end the header.
        const std::string name = URL::percentEscape(attachment.fileName);
        std::string part = "--" + boundary + "\r\n";
        part += "Content-Type: " + MailMessage::safeMimeType(attachment.mimeType) + "; name*=UTF-8''" + name + "\r\n";
        part += "Content-Disposition: attachment; filename*=UTF-8''" + name + "\r\n";
        part += "Content-Transfer-Encoding: base64\r\n\r\n";
        reader->addText(std::move(part));
        Segment segment;
        segment.encoded = true;
        segment.fileName = attachment.fileName;
        // Files are only checked here, and their device and inode are noted so that a replaced
        // file is caught when it is opened.
        if (attachment.path.empty()) {
            segment.data = &attachment.data;
            segment.length = attachment.data.size();
        } else {
            struct stat st {};
            if (::stat(attachment.path.c_str(), &st) != 0)
                return Error{attachment.fileName + ": " + std::strerror(errno), errno};
            if (!S_ISREG(st.st_mode)) return Error{attachment.fileName + ": not a regular file", EINVAL};
            segment.path = attachment.path;
            segment.device = st.st_dev;
            segment.inode = st.st_ino;
            // The encoded length comes from the file's size now, not from the size given when it
            // was attached.
            segment.length = uint64_t(st.st_size);
        }
        reader->segments_.push_back(std::move(segment));
    }
    reader->addText("--" + boundary + "--\r\n");
    for (const auto& segment : reader->segments_)
        reader->size_ += segment.encoded ? base64LinesLength(segment.length) : segment.text.size();
    return reader;
}

Result<void> MailMessageReader::openFile(Segment& segment)
{
    // Non-blocking, so that a FIFO put in the file's place cannot hold the send; never read.
    segment.file.reset(::open(segment.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!segment.file.valid() || ::fstat(segment.file.get(), &st) != 0)
        return Error{segment.fileName + ": " + std::strerror(errno), errno};
    // Rejects a file that was swapped for another between open and sending.
    if (st.st_dev != segment.device || st.st_ino != segment.inode)
        return Error{segment.fileName + ": the file was replaced before it was sent", ESTALE};
    return {};
}

Result<void> MailMessageReader::fill()
{
    pending_.clear();
    pendingAt_ = 0;
    Segment& segment = segments_[current_];
    if (!segment.encoded) {
        pending_ = segment.text;
        ++current_;
        return {};
    }
    if (!segment.data && !segment.file.valid()) {
        if (auto opened = openFile(segment); !opened) {
            segment.file.reset();
            return opened.error();
        }
    }
    // A zero-length attachment gives n of 0 and just moves on to the next segment.
    const size_t n = size_t(std::min<uint64_t>(PieceBytes, segment.length - consumed_));
    if (segment.data) {
        appendBase64Lines(reinterpret_cast<const unsigned char*>(segment.data->data()) + consumed_, n, pending_);
    } else {
        std::string bytes(n, '\0');
        size_t got = 0;
        while (got < n) {
            // Reads at an explicit offset and retries on EINTR; reaching end of file before n
            // bytes is an error, because size_ already counts them.
            const ssize_t r = ::pread(segment.file.get(), bytes.data() + got, n - got, off_t(consumed_ + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return Error{segment.fileName + ": " + std::strerror(errno), errno};
            if (r == 0) return Error{segment.fileName + ": the file became shorter while it was sent", EIO};
            got += size_t(r);
        }
        appendBase64Lines(reinterpret_cast<const unsigned char*>(bytes.data()), n, pending_);
    }
    consumed_ += n;
    if (consumed_ == segment.length) {
        segment.file.reset();
        consumed_ = 0;
        ++current_;
    }
    return {};
}

Result<size_t> MailMessageReader::read(char* buffer, size_t capacity)
{
    size_t written = 0;
    while (written < capacity) {
        // pending_ is refilled only when it is used up; with capacity above 0, a return of 0 means
        // the message is finished.
        if (pendingAt_ == pending_.size()) {
            if (current_ == segments_.size()) break;
            // An error replaces the count even when bytes were already copied in this call.
            if (auto filled = fill(); !filled) return filled.error();
            continue;
        }
        const size_t n = std::min(capacity - written, pending_.size() - pendingAt_);
        std::memcpy(buffer + written, pending_.data() + pendingAt_, n);
        pendingAt_ += n;
        written += n;
    }
    return written;
}

} // namespace morvelt
