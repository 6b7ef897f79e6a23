#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class Bitmap;

// What the preview shows of one local file, read without ever holding the file whole and without
// blocking on anything that is not a regular file:
// - an image when the content decodes as one (by its first bytes, whatever the name), at most
//   `maxImageSide` pixels on its longer side (a JPEG scaled while decoding), EXIF orientation applied; a
//   picture whose header declares more than the decoder's pixel budget, or a PNG or JPEG whose preview
//   would take more than the 256 MiB target, is refused before pixels are allocated and gets the card;
// - text when the MIME type of the name is text/*, or the first `sniffBytes` hold no NUL and are valid
//   UTF-8 (a sequence cut at their end allowed): at most `textLimit` bytes, cut at a character
//   boundary, with a last line "…" when the file goes on; bad bytes and NULs show as U+FFFD;
// - else a card: the name, the MIME type of the name or "Folder", the size of a regular file, or
//   "Could not open file" when it is missing or unreadable.
// A FIFO, device or socket is opened non-blocking and recognised from the opened file, never read.
// Safe on any thread.
struct PreviewContent {
    enum class Kind { Image, Text, Card };

    static constexpr int maxImageSide = 4096;
    static constexpr uint64_t sniffBytes = 64 * 1024;
    static constexpr uint64_t textLimit = 256 * 1024;

    Kind kind = Kind::Card;
    std::shared_ptr<const Bitmap> image;
    std::string text;
    // The card's lines, joined by "\n".
    std::string card;

    static PreviewContent load(const std::string& path);
};

} // namespace morvelt
