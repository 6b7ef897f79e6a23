#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvelt {

struct MailMessage;

// A mail's MIME text produced in pieces as it is sent: the headers and part headers are made up front,
// and each attachment is base64-encoded as it is read, from memory or from its file, so memory stays
// bounded by a constant whatever the attachments weigh. The length is exact before the first byte is
// read (the SMTP SIZE declaration needs it). The attachment files are looked at (regular files only,
// their size and identity) when the reader is made, and each is opened only when its turn to be encoded
// comes and closed after it, so a mail may carry more files than the process may hold open. A file
// that was replaced or turns out shorter than it was fails the read rather than send another or a cut
// attachment; bytes added later are not sent. One thread at a time.
class MailMessageReader {
public:
    // `boundary` must not occur in any part (base64 parts never hold "=_"), `date` is an RFC 5322 date.
    // Fails when an attachment file is missing or not a regular file; the message's attachments (data
    // held in memory) must outlive the reader.
    static Result<std::unique_ptr<MailMessageReader>> open(const MailMessage& message, const std::string& boundary,
                                                           const std::string& date);

    uint64_t size() const { return size_; }
    // Up to `capacity` next bytes into `buffer`; 0 at the end.
    Result<size_t> read(char* buffer, size_t capacity);

    // The length of base64 text in lines of 76 characters, each ending with CRLF, for `bytes` bytes.
    static uint64_t base64LinesLength(uint64_t bytes);

private:
    struct Segment {
        std::string text; // sent as it stands, when `encoded` is NO
        bool encoded = false;
        const std::string* data = nullptr; // encoded from memory, or
        std::string path; // from this file, the one of this identity,
        dev_t device = 0;
        ino_t inode = 0;
        FileDescriptor file; // open while it is encoded
        std::string fileName;
        uint64_t length = 0; // bytes to encode
    };
    MailMessageReader() = default;
    void addText(std::string text);
    Result<void> fill(); // encodes the next piece of the current segment into pending_
    Result<void> openFile(Segment& segment);

    std::vector<Segment> segments_;
    size_t current_ = 0;
    uint64_t consumed_ = 0; // of the current segment's bytes
    std::string pending_;
    size_t pendingAt_ = 0;
    uint64_t size_ = 0;
};

} // namespace morvelt
