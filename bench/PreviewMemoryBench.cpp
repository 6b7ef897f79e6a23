// Peak memory of previewing one big file, in a fresh process: the preview controller reads the file on
// its worker, shows the result and draws once, in a 768 x 1004 pane. `--make-samples DIR` writes the
// samples the script measures (a 2 GiB sparse text, a 12,000 x 12,000 JPEG, a PNG whose header claims
// 30,000 x 30,000, an 8,000 x 8,000 JPEG, the largest within the decoder's pixel budget, the same
// progressive, an 8,000 x 7,990 TIFF in strips and in tiles, a 40 MP PNG, plain and interlaced, and a 6,000 x 4,000 BMP).
// Besides the peak it prints the header's estimate of the picture's decode (PictureHeader::peakBytes).

#include "bench/support/ProcessStatus.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpScaledDecoder.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PngScaledDecoder.h"
#include "platform/graphics/TiffScaledDecoder.h"
#include "platform/render/Renderer.h"
#include "platform/graphics/PictureHeader.h"
#include "platform/services/PreviewController.h"
#include "platform/services/tests/PictureFiles.h"
#include "platform/services/tests/PictureWriters.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace morvelt;
using morvelt::bench::statusKilobytes;

namespace {

class OneFile final : public PreviewControllerDataSource {
public:
    explicit OneFile(URL url) : url_(std::move(url)) {}
    int numberOfPreviewItemsInPreviewController(PreviewController&) override { return 1; }
    std::optional<URL> previewControllerPreviewItemAtIndex(PreviewController&, int) override { return url_; }

private:
    URL url_;
};

const char* stateName(PreviewController::State state)
{
    switch (state) {
    case PreviewController::State::None: return "none";
    case PreviewController::State::Loading: return "loading";
    case PreviewController::State::Image: return "image";
    case PreviewController::State::Text: return "text";
    case PreviewController::State::Card: return "card";
    }
    return "?";
}

// The signature and a header chunk declaring a w x h RGBA picture; no pixel data.
bool writePngHeader(const std::string& path, uint32_t w, uint32_t h)
{
    using namespace morvelt::testing;
    const std::string ihdr = bigEndian(w) + bigEndian(h) + std::string("\x08\x06\x00\x00\x00", 5);
    writeBytes(path, std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr));
    return true;
}

// 300 KiB of text lines, then a hole up to 2 GiB.
bool writeSparseText(const std::string& path)
{
    {
        std::ofstream out(path, std::ios::binary);
        for (size_t written = 0; written < 300 * 1024;) {
            const std::string line = "line " + std::to_string(written) + " of a long log file\n";
            out << line;
            written += line.size();
        }
    }
    return ::truncate(path.c_str(), off_t(2) << 30) == 0;
}

int makeSamples(const std::string& dir)
{
    using namespace morvelt::testing;
    const bool ok = writeSparseText(dir + "/long.txt") &&
        writeJpegFile(dir + "/huge.jpg", 12000, 12000, JpegKind::Baseline420) &&
        writeJpegFile(dir + "/big.jpg", 8000, 8000, JpegKind::Baseline420) &&
        writePngHeader(dir + "/huge.png", 30000, 30000) &&
        writeJpegFile(dir + "/progressive.jpg", 8000, 8000, JpegKind::Progressive420) &&
        writeTiffFile(dir + "/big.tif", 8000, 7990) &&
        writeTiffFile(dir + "/big-tiles.tif", 8000, 7990, true, TiffLayout::Tiles) &&
        writePngFile(dir + "/40mp.png", 7746, 5164, false) &&
        writePngFile(dir + "/40mp-interlaced.png", 7746, 5164, true) && writeBmpFile(dir + "/big.bmp", 6000, 4000);
    return ok ? 0 : 1;
}

// Pictures of every kind at sizes that decode quickly, for checking the estimates (`--decode`).
int makeEstimateSamples(const std::string& dir)
{
    using namespace morvelt::testing;
    const bool ok = writePngFile(dir + "/plain.png", 3000, 3000, false) &&
        writePngFile(dir + "/interlaced.png", 3000, 3000, true) && writePngFile(dir + "/small.png", 700, 500, false) &&
        writeJpegFile(dir + "/baseline.jpg", 4000, 3000, JpegKind::Baseline420) &&
        writeJpegFile(dir + "/progressive.jpg", 3000, 3000, JpegKind::Progressive420) &&
        writeJpegFile(dir + "/progressive444.jpg", 3000, 3000, JpegKind::Progressive444) &&
        writeTiffFile(dir + "/picture.tif", 3000, 2000) &&
        writeTiffFile(dir + "/tiles.tif", 3000, 2000, true, TiffLayout::Tiles) &&
        writeTiffFile(dir + "/one-strip.tif", 3000, 2000, true, TiffLayout::OneStrip) &&
        writeBmpFile(dir + "/picture.bmp", 3000, 2000);
    return ok ? 0 : 1;
}

} // namespace

// Decodes FILE as the preview would for a 768 x 1004 pane, without the header's memory check, and
// prints the peak's growth over the process before the decode beside the header's estimate: how the
// estimates were measured.
int measureDecode(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto header = PictureHeader::read(bytes);
    if (!header) return 1;
    header->fileSize = bytes.size();
    const PictureHeader::Dimensions box{768, 1004};
    const auto decoded = header->decodeSize(box);
    const bool reduced = decoded.width < header->width || decoded.height < header->height;
    std::ofstream("/proc/self/clear_refs") << "5"; // the high-water mark starts again from here
    const long before = statusKilobytes("VmHWM:");
    std::shared_ptr<Bitmap> bitmap;
    constexpr size_t piece = 64 * 1024;
    if (header->format == PictureHeader::Format::Tiff) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        bitmap = TiffScaledDecoder::decode(fd, box.width, box.height).bitmap;
        ::close(fd);
    } else if (header->format == PictureHeader::Format::Png && reduced) {
        PngScaledDecoder decoder(box.width, box.height);
        for (size_t at = 0; at < bytes.size(); at += piece)
            decoder.write(bytes.data() + at, std::min(piece, bytes.size() - at));
        bitmap = decoder.finish();
    } else if (header->format == PictureHeader::Format::Bmp && !header->compressed) {
        BmpScaledDecoder decoder(box.width, box.height, bytes.size());
        for (size_t at = 0; at < bytes.size(); at += piece)
            decoder.write(bytes.data() + at, std::min(piece, bytes.size() - at));
        bitmap = decoder.finish();
    } else {
        ImageDecoder decoder(int(std::max(decoded.width, decoded.height)));
        for (size_t at = 0; at < bytes.size(); at += piece)
            decoder.write(bytes.data() + at, std::min(piece, bytes.size() - at));
        bitmap = decoder.finish();
    }
    const long after = statusKilobytes("VmHWM:");
    std::printf("%s: %s %dx%d, decode peak +%.1f MiB, estimate %.1f MiB\n", path.c_str(), bitmap ? "decoded" : "failed",
                bitmap ? bitmap->width() : 0, bitmap ? bitmap->height() : 0, double(after - before) / 1024,
                double(header->peakBytes(box)) / 1048576);
    return bitmap ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-samples") return makeSamples(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--decode") return measureDecode(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--make-estimate-samples") return makeEstimateSamples(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE | --make-samples DIR\n", argv[0]);
        return 2;
    }
    RunLoop::main().adoptCurrentThread();
    auto source = std::make_shared<OneFile>(URL::fileURL(argv[1]));
    auto preview = PreviewController::create();
    preview->setDataSource(source);
    preview->view()->setFrame({0, 0, 768, 1004});
    while (preview->state() == PreviewController::State::Loading) {
        waitForGlobalQueues();
        RunLoop::main().drain();
    }
    auto frame = Renderer::snapshot(*preview->view()); // drawn once, as the window would
    std::string estimate;
    {
        std::ifstream in(argv[1], std::ios::binary);
        std::string head(64 * 1024, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
        auto header = PictureHeader::read(head, [&](uint64_t offset, size_t length) {
            std::ifstream file(argv[1], std::ios::binary);
            file.seekg(std::streamoff(offset));
            std::string bytes(length, '\0');
            file.read(bytes.data(), std::streamsize(length));
            bytes.resize(size_t(file.gcount()));
            return bytes;
        });
        if (header) {
            std::ifstream size(argv[1], std::ios::binary | std::ios::ate);
            header->fileSize = uint64_t(size.tellg());
            const auto decoded = header->decodeSize({768, 1004});
            char text[160];
            std::snprintf(text, sizeof text, ", decoded %lldx%lld, estimate %.1f MiB", (long long)decoded.width,
                          (long long)decoded.height, double(header->peakBytes({768, 1004})) / 1048576);
            estimate = text;
        }
    }
    if (preview->state() == PreviewController::State::Image) {
        const Size shown = preview->imageView()->image()->size();
        std::printf("%s: image %dx%d, peak %.1f MiB%s\n", argv[1], int(shown.width), int(shown.height),
                    double(statusKilobytes("VmHWM:")) / 1024, estimate.c_str());
    } else {
        std::printf("%s: %s, peak %.1f MiB%s\n", argv[1], stateName(preview->state()),
                    double(statusKilobytes("VmHWM:")) / 1024, estimate.c_str());
    }
    return frame ? 0 : 1;
}
