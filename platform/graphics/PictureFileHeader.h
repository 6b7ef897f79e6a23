#pragma once

#include <cstdint>
#include <optional>

namespace morvelt {

// What a picture file's header declares, read with a few small reads at the offsets the format gives
// (whatever lies between, such as a JPEG's EXIF segment or a PNG's text chunks, is skipped, not read),
// so that listing a folder of photos costs a few hundred bytes a file. Told for the types the photo
// library lists, as far as their decoders read before announcing a size: PNG up to its first IDAT
// chunk, JPEG up to its start of scan (skipping what libjpeg skips between segments), BMP up to its info
// header (one that would make the decoder size a buffer beyond reason, or whose plain rows lie beyond
// the file's end, is refused, as ImageDecoder does). None for any other content or a header cut short.
// Nothing is decoded or inflated. Any thread.
struct PictureFileHeader {
    enum class Format { Png, Jpeg, Bmp };
    Format format;
    int64_t width;
    int64_t height;

    // Reads from the start of the open regular file `fd` (with pread; its offset is not used).
    static std::optional<PictureFileHeader> read(int fd);
};

} // namespace morvelt
