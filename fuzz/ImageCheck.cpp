#include "fuzz/Checks.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpScaledDecoder.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PictureFileHeader.h"
#include "platform/graphics/PictureHeader.h"
#include "platform/graphics/PngScaledDecoder.h"
#include "platform/graphics/TiffScaledDecoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace morvelt::fuzz {

namespace {

constexpr int kReducedSide = 64;
constexpr size_t kPiece = 7; // odd, and short of the 16 bytes that tell the type

struct Decoded {
    std::shared_ptr<Bitmap> bitmap;
    bool refusedForSize = false, allocatedPixels = false;
    int64_t declaredPixels = 0;
};

Decoded decode(std::string_view bytes, int maxSide, size_t piece)
{
    ImageDecoder decoder(maxSide);
    decoder.setSourceSize(bytes.size()); // as the application does: it knows the file's size
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!decoder.write(bytes.data() + at, std::min(piece, bytes.size() - at))) break;
    Decoded decoded;
    decoded.bitmap = decoder.finish();
    decoded.refusedForSize = decoder.refusedForSize();
    decoded.allocatedPixels = decoder.allocatedPixels();
    decoded.declaredPixels = int64_t(decoder.declaredWidth()) * decoder.declaredHeight();
    return decoded;
}

// A picture is a usable surface within the budget, or none; a refused size allocates nothing.
void checkDecoded(Findings& findings, const std::string& what, const Decoded& decoded, int maxSide)
{
    if (decoded.declaredPixels > ImageDecoder::pixelBudget && !decoded.refusedForSize)
        findings.push_back(what + ": a picture over the pixel budget was not refused");
    if (decoded.refusedForSize && (decoded.allocatedPixels || decoded.bitmap))
        findings.push_back(what + ": a picture refused for its size was allocated");
    if (!decoded.bitmap) return;
    const int w = decoded.bitmap->width(), h = decoded.bitmap->height();
    if (w < 1 || h < 1 || w > 32767 || h > 32767 || int64_t(w) * h > ImageDecoder::pixelBudget)
        findings.push_back(what + ": picture of an impossible size " + std::to_string(w) + "x" + std::to_string(h));
    if (maxSide > 0 && std::max(w, h) > maxSide)
        findings.push_back(what + ": picture larger than asked: " + std::to_string(w) + "x" + std::to_string(h));
}

bool sameAnswer(const std::shared_ptr<Bitmap>& a, const std::shared_ptr<Bitmap>& b)
{
    return (a == nullptr) == (b == nullptr) && (!a || a->size() == b->size());
}

// The input as a file: a descriptor of it in memory, for the readers that take one (closed at the end).
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("input", MFD_CLOEXEC))
    {
        if (fd_ < 0) std::abort(); // nothing can be checked without one
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
            if (n <= 0) std::abort();
            at += size_t(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A scaled copy is within the box it was made for, and a decode refused for its size gives none.
void checkScaled(Findings& findings, const std::string& what, const std::shared_ptr<Bitmap>& bitmap,
                 bool refusedForSize, int box)
{
    if (refusedForSize && bitmap) findings.push_back(what + ": a picture refused for its size was given");
    if (bitmap && (bitmap->width() < 1 || bitmap->height() < 1 || bitmap->width() > box || bitmap->height() > box))
        findings.push_back(what + ": scaled copy of " + std::to_string(bitmap->width()) + "x" +
                           std::to_string(bitmap->height()) + " for a box of " + std::to_string(box));
}

// A row-by-row decoder (PNG, BMP) fed whole and in pieces: the same answer, within the box.
template<typename Decoder, typename... Extra>
void checkRowByRow(Findings& findings, const std::string& what, std::string_view input, Extra... extra)
{
    std::shared_ptr<Bitmap> answers[2];
    const size_t pieces[2] = {std::max<size_t>(input.size(), 1), kPiece};
    for (int i = 0; i < 2; ++i) {
        Decoder decoder(kReducedSide, kReducedSide, extra...);
        bool fed = true;
        for (size_t at = 0; fed && at < input.size(); at += pieces[i])
            fed = decoder.write(input.data() + at, std::min(pieces[i], input.size() - at));
        answers[i] = fed ? decoder.finish() : nullptr;
        checkScaled(findings, what, answers[i], decoder.refusedForSize(), kReducedSide);
    }
    if (!sameAnswer(answers[0], answers[1])) findings.push_back(what + ": in pieces, another answer than whole");
}

// The preview's estimate is never negative (a product of the header's sizes that wrapped) and fits the
// box it is asked for; the photo grid lists a PNG, JPEG or BMP the decoder can open, and only with a
// size.
void checkHeaders(Findings& findings, std::string_view input, int fd, const std::shared_ptr<Bitmap>& decoded)
{
    const std::string bytes(input);
    const auto readAt = [&bytes](uint64_t offset, size_t length) {
        return offset >= bytes.size() ? std::string() : bytes.substr(size_t(offset), length);
    };
    if (auto header = PictureHeader::read(bytes.substr(0, 64 * 1024), readAt)) {
        header->fileSize = bytes.size();
        for (const PictureHeader::Dimensions box : {PictureHeader::Dimensions{1, 1}, {64, 48}, {4096, 4096}}) {
            if (header->peakBytes(box) < 0) findings.push_back("estimate: a negative peak");
            const auto size = header->decodeSize(box);
            if (size.width > std::max(box.width, header->width) || size.height > std::max(box.height, header->height))
                findings.push_back("estimate: decoded beyond the box");
        }
    }
    const auto listed = PictureFileHeader::read(fd);
    if (listed && (listed->width < 1 || listed->height < 1)) findings.push_back("listing: a picture without a size");
    const bool listable = input.starts_with("\x89PNG") || input.starts_with("\xFF\xD8\xFF") || input.starts_with("BM");
    if (decoded && listable && !listed) findings.push_back("listing: a picture the decoder opens is hidden");
}

} // namespace

Findings checkImage(std::string_view input)
{
    Findings findings;
    const MemoryFile file(input);
    const auto whole = decode(input, 0, std::max<size_t>(input.size(), 1));
    checkDecoded(findings, "whole", whole, 0);

    // Fed in small pieces, as a file is read: the same answer.
    const auto pieces = decode(input, 0, kPiece);
    checkDecoded(findings, "in pieces", pieces, 0);
    if (!sameAnswer(whole.bitmap, pieces.bitmap)) findings.push_back("in pieces: another answer than whole");

    // Reduced while decoding: never larger than asked, and a picture that fits keeps its size.
    const auto reduced = decode(input, kReducedSide, std::max<size_t>(input.size(), 1));
    checkDecoded(findings, "reduced", reduced, kReducedSide);
    if (whole.bitmap && std::max(whole.bitmap->width(), whole.bitmap->height()) <= kReducedSide &&
        !sameAnswer(whole.bitmap, reduced.bitmap))
        findings.push_back("reduced: a picture that fits changed");

    // The thumbnail of whatever was decoded: the asked square with a transparent border.
    if (whole.bitmap) {
        auto thumbnail = whole.bitmap->thumbnail(40, 2, 6);
        if (!thumbnail || thumbnail->width() != 44 || thumbnail->height() != 44)
            findings.push_back("thumbnail: not the asked size");
        else if (thumbnail->pixel(0, 0).a != 0) findings.push_back("thumbnail: border not transparent");
    }

    // The decoders the preview runs by type: row by row into a scaled copy, or straight from the file.
    if (input.starts_with("\x89PNG")) checkRowByRow<PngScaledDecoder>(findings, "PNG row by row", input);
    if (input.starts_with("BM"))
        checkRowByRow<BmpScaledDecoder>(findings, "BMP row by row", input, uint64_t(input.size()));
    if (input.starts_with(std::string_view("II\x2a\x00", 4)) || input.starts_with(std::string_view("MM\x00\x2a", 4))) {
        auto tiff = TiffScaledDecoder::decode(file.fd(), kReducedSide, kReducedSide);
        checkScaled(findings, "TIFF", tiff.bitmap, tiff.refusedForSize, kReducedSide);
    }
    checkHeaders(findings, input, file.fd(), whole.bitmap);
    return findings;
}

} // namespace morvelt::fuzz
