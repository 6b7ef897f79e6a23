#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvelt {

// The size a PNG or JPEG file declares, read from its first bytes without decoding anything, and the
// memory a preview of it would take. Other types are not told (none).
struct PictureHeader {
    enum class Format { Png, Jpeg };
    Format format;
    int64_t width;
    int64_t height;

    static std::optional<PictureHeader> read(const std::string& head);

    // The longer side to ask the decoder for, at most `maxSide`: for a JPEG the size libjpeg's DCT
    // scaling (by 1/2, 1/4 or 1/8) reaches directly, so that the picture is never decoded larger and
    // then scaled; for other formats `maxSide` itself.
    int decodeSide(int maxSide) const;
    // Bytes held at the peak of decoding to at most `maxSide` and converting to a drawable picture: the
    // decoded pixels, a scaled copy when the decoder scales afterwards, and the picture.
    int64_t peakBytes(int maxSide) const;
};

} // namespace morvelt
