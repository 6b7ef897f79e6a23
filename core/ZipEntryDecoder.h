#pragma once

#include "core/ZipCrypto.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <zlib.h>

namespace morvelt {

// Turns a zip entry's raw bytes into its content: decryption when started, then inflation for
// deflated entries; counts the content's bytes and their CRC-32. Content past `limit` bytes (the
// entry's declared size) is never handed out: the block that would cross it makes feed() fail.
// One entry per decoder; not copyable.
class ZipEntryDecoder {
public:
    ZipEntryDecoder(bool deflated, uint64_t limit);
    ~ZipEntryDecoder();
    ZipEntryDecoder(const ZipEntryDecoder&) = delete;
    ZipEntryDecoder& operator=(const ZipEntryDecoder&) = delete;

    void startDecryption(const std::string& password) { crypto_.emplace(password); }
    void decrypt(unsigned char* data, size_t size)
    {
        if (crypto_) crypto_->decrypt(data, size);
    }

    // Decodes one block of raw bytes and hands the content to `sink` in pieces of at most `outSize`
    // bytes; NO when the data are damaged or the content runs past the limit.
    template<typename Sink>
    bool feed(unsigned char* in, size_t size, unsigned char* out, size_t outSize, Sink&& sink)
    {
        decrypt(in, size);
        if (!deflated_) return emit(in, size, sink);
        if (!inflating_) return false;
        if (ended_) return true; // anything after the end of the deflate stream is not content
        stream_.next_in = in;
        stream_.avail_in = static_cast<uInt>(size);
        while (!ended_) {
            stream_.next_out = out;
            stream_.avail_out = static_cast<uInt>(outSize);
            int r = inflate(&stream_, Z_NO_FLUSH);
            if (r == Z_STREAM_END) ended_ = true;
            else if (r != Z_OK && r != Z_BUF_ERROR) return false;
            if (!emit(out, outSize - stream_.avail_out, sink)) return false;
            if (stream_.avail_in == 0 && stream_.avail_out != 0) break;
            if (r == Z_BUF_ERROR) break;
        }
        return true;
    }

    bool complete() const { return !deflated_ || ended_; }
    bool overlong() const { return overlong_; }
    uint64_t total() const { return total_; }
    uLong crc() const { return crc_; }

private:
    template<typename Sink>
    bool emit(const unsigned char* data, size_t size, Sink& sink)
    {
        if (size == 0) return true;
        if (size > limit_ - total_) {
            overlong_ = true;
            return false;
        }
        crc_ = crc32(crc_, data, static_cast<uInt>(size));
        total_ += size;
        sink(data, size);
        return true;
    }

    bool deflated_;
    uint64_t limit_;
    bool inflating_ = false;
    bool ended_ = false;
    bool overlong_ = false;
    std::optional<ZipCrypto> crypto_;
    z_stream stream_{};
    uint64_t total_ = 0;
    uLong crc_ = crc32(0, nullptr, 0);
};

} // namespace morvelt
