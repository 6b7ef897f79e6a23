#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class Bitmap;

// What the preview shows of one local file, read without ever holding the file whole and without
// blocking on anything that is not a regular file:
// - an image when the content decodes as one (by its first bytes, whatever the name), decoded for the
//   box it is shown in (device pixels; at most `maxImageSide` a side): fitted into it, never enlarged (a
//   JPEG at the DCT scale that covers that, a large PNG, a TIFF and a plain BMP row by row into the scaled copy), EXIF
//   orientation applied; a picture whose header declares more than the decoder's pixel budget, or whose
//   preview would take more than the 256 MiB target (PictureHeader's estimate, per format), is refused
//   before pixels are allocated and gets the card;
// - text when the MIME type of the name is text/*, or the first `sniffBytes` hold no NUL and are valid
//   UTF-8 (a sequence cut at their end allowed): at most `textLimit` bytes, cut at a character
//   boundary, with a last line "…" when the file goes on; bad bytes and NULs show as U+FFFD;
// - else a card: the name, the MIME type of the name or "Folder", the size of a regular file, or
//   "Could not open file" when it is missing or unreadable.
// A FIFO, device or socket is opened non-blocking and recognised from the opened file, never read. An
// exception in a load (memory running out in a decoder) gives the card and a log line.
// A load whose `cancelled` flag turns true stops at its next piece of input and lets go of what it
// decoded. Safe on any thread.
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

    // Whether the image was decoded smaller than the picture (a larger box would show more of it).
    bool reduced = false;
    // True when the load stopped because it was cancelled (nothing else is set).
    bool cancelled = false;

    struct Request {
        // The box the picture is shown in, in device pixels; 0: `maxImageSide` a side.
        int64_t boxWidth = 0;
        int64_t boxHeight = 0;
        const std::atomic<bool>* cancelled = nullptr;
    };
    static PreviewContent load(const std::string& path, const Request& request);
    static PreviewContent load(const std::string& path) { return load(path, Request{}); }

    // How many picture decodes of previews were in memory at once at most, and how many ran to the end,
    // since the last reset (every thread counts). For checking that earlier loads give way.
    struct DecodeCensus {
        int peakInMemory = 0;
        int finished = 0;
    };
    static DecodeCensus decodeCensus();
    static void resetDecodeCensus();

private:
    static PreviewContent loadUnguarded(const std::string& path, const Request& request);
};

} // namespace morvelt
