#include "fuzz/Checks.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoder.h"

#include <algorithm>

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

} // namespace

Findings checkImage(std::string_view input)
{
    Findings findings;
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
    return findings;
}

} // namespace morvelt::fuzz
