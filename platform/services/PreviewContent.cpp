#include "platform/services/PreviewContent.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mime.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpScaledDecoder.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PictureHeader.h"
#include "platform/graphics/PngScaledDecoder.h"
#include "platform/graphics/TiffScaledDecoder.h"
#include "platform/services/PreviewController.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr size_t readChunkSize = 64 * 1024;
// What a picture may take while it is decoded and made drawable: the 256 MiB target less room for the
// rest of the process.
constexpr int64_t pictureMemoryTarget = int64_t(224) * 1024 * 1024;

// Reads up to `limit` more bytes onto `bytes`; NO on a read error.
bool readUpTo(int fd, std::string& bytes, uint64_t limit)
{
    const size_t target = bytes.size() + size_t(limit);
    while (bytes.size() < target) {
        const size_t start = bytes.size();
        bytes.resize(std::min(target, start + readChunkSize));
        const ssize_t n = ::read(fd, bytes.data() + start, bytes.size() - start);
        if (n < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        bytes.resize(start + size_t(std::max<ssize_t>(n, 0)));
        if (n < 0) return false;
        if (n == 0) break;
    }
    return true;
}

// The length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence: a lead byte
// at the end whose continuation bytes are missing is left out.
size_t completeCharacters(const std::string& bytes)
{
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const size_t length = c < 0x80 ? 1
            : (c & 0xE0) == 0xC0       ? 2
            : (c & 0xF0) == 0xE0       ? 3
            : (c & 0xF8) == 0xF0       ? 4
                                       : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// No NUL, and valid UTF-8 up to a sequence cut at the end.
bool looksLikeText(const std::string& head)
{
    if (head.find('\0') != std::string::npos) return false;
    return g_utf8_validate(head.data(), gssize(completeCharacters(head)), nullptr);
}

// `bytes` as valid UTF-8: every NUL and every byte that is not part of a valid sequence becomes U+FFFD.
std::string validText(std::string bytes)
{
    for (char& c : bytes)
        if (c == '\0') c = '\xFF'; // invalid in UTF-8, so replaced below
    gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

PreviewContent cardOf(const std::string& path, const std::string& second, const std::optional<uint64_t>& size)
{
    PreviewContent content;
    content.card = Path::lastPathComponent(path) + "\n" + second;
    if (size) content.card += "\n" + PreviewController::sizeText(*size);
    return content;
}

std::string mimeType(const std::string& path)
{
    return Mime::shared().typeForExtension(Path::pathExtension(path));
}

PreviewContent cannotOpen(const std::string& path)
{
    return cardOf(path, L("Could not open file"), std::nullopt);
}

// A file that is not a regular one: a folder, or a FIFO, device or socket (never read).
PreviewContent special(const std::string& path, mode_t mode)
{
    return cardOf(path, S_ISDIR(mode) ? L("Folder") : mimeType(path), std::nullopt);
}

std::atomic<int> decodesInMemory{0}, peakDecodesInMemory{0}, finishedDecodes{0};

// Counts one decode as in memory for its lifetime.
class CountedDecode {
public:
    CountedDecode()
    {
        const int now = ++decodesInMemory;
        int peak = peakDecodesInMemory.load();
        while (now > peak && !peakDecodesInMemory.compare_exchange_weak(peak, now)) {}
    }
    ~CountedDecode() { --decodesInMemory; }
    CountedDecode(const CountedDecode&) = delete;
    CountedDecode& operator=(const CountedDecode&) = delete;
};

} // namespace

PreviewContent::DecodeCensus PreviewContent::decodeCensus()
{
    return {peakDecodesInMemory.load(), finishedDecodes.load()};
}

void PreviewContent::resetDecodeCensus()
{
    peakDecodesInMemory = decodesInMemory.load();
    finishedDecodes = 0;
}

PreviewContent PreviewContent::load(const std::string& path, const Request& request)
{
    // Whatever a decoder or a read throws (memory running out, a library's own exception) ends in the
    // card, never beyond the load.
    try {
        return loadUnguarded(path, request);
    } catch (const std::exception& e) {
        Log::line("PreviewContent", "could not show " + Path::lastPathComponent(path) + ": " + e.what());
    } catch (...) {
        Log::line("PreviewContent", "could not show " + Path::lastPathComponent(path));
    }
    return cardOf(path, mimeType(path), std::nullopt);
}

PreviewContent PreviewContent::loadUnguarded(const std::string& path, const Request& request)
{
    const auto cancelled = [&request] { return request.cancelled && request.cancelled->load(); };
    PreviewContent stopped;
    stopped.cancelled = true;
    // Non-blocking, so that a FIFO without a writer or a device cannot hold the open; the type is then
    // read from the opened file, so a file swapped in between cannot be read by mistake.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.valid()) {
        // A socket cannot be opened at all; it is still no missing file.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return special(path, st.st_mode);
        return cannotOpen(path);
    }
    if (::fstat(fd.get(), &st) != 0) return cannotOpen(path);
    if (!S_ISREG(st.st_mode)) return special(path, st.st_mode);
    const uint64_t size = uint64_t(st.st_size);

    std::string head;
    if (!readUpTo(fd.get(), head, sniffBytes)) return cannotOpen(path);
    if (cancelled()) return stopped;

    // A picture is judged from its header first: one whose preview would take more memory than the
    // target gets the card; the rest are decoded for the box they are shown in.
    const PictureHeader::Dimensions box{
        std::clamp<int64_t>(request.boxWidth ? request.boxWidth : maxImageSide, 1, maxImageSide),
        std::clamp<int64_t>(request.boxHeight ? request.boxHeight : maxImageSide, 1, maxImageSide)};
    const auto readAt = [&fd](uint64_t offset, size_t length) {
        std::string bytes(length, '\0');
        const ssize_t n = ::pread(fd.get(), bytes.data(), length, off_t(offset));
        bytes.resize(size_t(std::max<ssize_t>(n, 0)));
        return bytes;
    };
    auto header = PictureHeader::read(head, readAt);
    // A TIFF is decoded by libtiff into the scaled copy; one whose size cannot be found is not risked.
    const bool tiff = head.compare(0, 4, "II\x2a\x00", 4) == 0 || head.compare(0, 4, "MM\x00\x2a", 4) == 0;
    if (!header && tiff) return cardOf(path, mimeType(path), size);
    int side = int(std::max(box.width, box.height));
    bool rowByRow = false, plainBmp = false, reduced = false;
    if (header) {
        header->fileSize = size;
        if (header->peakBytes(box) > pictureMemoryTarget || header->claimsMoreThanTheFileHolds())
            return cardOf(path, mimeType(path), size);
        const auto decoded = header->decodeSize(box);
        side = int(std::max(decoded.width, decoded.height));
        reduced = decoded.width < header->width || decoded.height < header->height;
        rowByRow = header->format == PictureHeader::Format::Png && reduced;
        plainBmp = header->format == PictureHeader::Format::Bmp && !header->compressed;
    }
    // Feeds the head and then the rest of the file in pieces; NO on a read error.
    const auto feed = [&](auto& decoder, bool& fed) {
        fed = decoder.write(head.data(), head.size());
        std::string chunk;
        while (fed && !cancelled()) {
            chunk.clear();
            if (!readUpTo(fd.get(), chunk, readChunkSize)) return false;
            if (chunk.empty()) break;
            fed = decoder.write(chunk.data(), chunk.size());
        }
        return true;
    };
    const auto image = [&](std::shared_ptr<Bitmap> bitmap) {
        ++finishedDecodes;
        PreviewContent content;
        content.kind = Kind::Image;
        content.image = std::move(bitmap);
        content.reduced = reduced;
        return content;
    };
    if (tiff) {
        CountedDecode counted;
        auto decoded = TiffScaledDecoder::decode(fd.get(), box.width, box.height, request.cancelled);
        if (cancelled()) return stopped;
        if (decoded.bitmap) return image(std::move(decoded.bitmap));
        return cardOf(path, mimeType(path), size);
    }
    // Decoded by `decoder`: the picture, or none (then the card when it was refused for its size).
    const auto decodeWith = [&](auto& decoder) -> std::optional<PreviewContent> {
        bool fed = false;
        if (!feed(decoder, fed)) return cannotOpen(path);
        if (cancelled()) return stopped;
        if (fed)
            if (auto bitmap = decoder.finish()) return image(std::move(bitmap));
        if (decoder.refusedForSize()) return cardOf(path, mimeType(path), size);
        return std::nullopt;
    };
    std::optional<PreviewContent> decoded;
    if (rowByRow) {
        CountedDecode counted;
        PngScaledDecoder decoder(box.width, box.height);
        decoded = decodeWith(decoder);
    } else if (plainBmp) {
        CountedDecode counted;
        BmpScaledDecoder decoder(box.width, box.height, size);
        decoded = decodeWith(decoder);
    } else {
        CountedDecode counted;
        ImageDecoder decoder(side);
        decoder.setSourceSize(size);
        decoded = decodeWith(decoder);
    }
    if (decoded) return std::move(*decoded);
    if (cancelled()) return stopped;

    if (mimeType(path).rfind("text/", 0) != 0 && !looksLikeText(head)) return cardOf(path, mimeType(path), size);
    // The head may have been read past for a picture that did not decode: read the text anew.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return cannotOpen(path);
    std::string bytes;
    if (!readUpTo(fd.get(), bytes, textLimit + 1)) return cannotOpen(path);
    const bool goesOn = bytes.size() > textLimit;
    if (goesOn) {
        bytes.resize(textLimit);
        bytes.resize(completeCharacters(bytes));
    }
    PreviewContent content;
    content.kind = Kind::Text;
    content.text = validText(std::move(bytes));
    if (goesOn) content.text += "\n…";
    return content;
}

} // namespace morvelt
