/*
 * Sets up and frees the zlib inflater for deflated entries.
 */
#include "core/ZipEntryDecoder.h"

namespace morvelt {

ZipEntryDecoder::ZipEntryDecoder(bool deflated, uint64_t limit) : deflated_(deflated), limit_(limit)
{
    // Negative window bits select raw deflate with no zlib header; if setup fails, inflating_
    // stays false and feed() answers NO.
    if (deflated_) inflating_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

ZipEntryDecoder::~ZipEntryDecoder()
{
    if (inflating_) inflateEnd(&stream_);
}

} // namespace morvelt
