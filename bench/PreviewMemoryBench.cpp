// Peak memory of previewing one big file, in a fresh process: the preview controller reads the file on
// its worker, shows the result and draws once. `--make-samples DIR` writes the three samples the
// script measures (a 2 GiB sparse text, a 12,000 x 12,000 JPEG, a PNG whose header claims
// 30,000 x 30,000, and an 8,000 x 8,000 JPEG, the largest within the decoder's pixel budget).

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/render/Renderer.h"
#include "platform/services/PreviewController.h"
#include "platform/ui/View.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace morvelt;

namespace {

long statusKilobytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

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

// A side x side JPEG of a gradient, written row by row (the picture never exists whole).
bool writeJpeg(const std::string& path, int side)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(side) * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            row[size_t(x) * 3] = (unsigned char)(x * 255 / side);
            row[size_t(x) * 3 + 1] = (unsigned char)(y * 255 / side);
            row[size_t(x) * 3 + 2] = 128;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

std::string bigEndian(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The signature and a header chunk declaring a w x h RGBA picture; no pixel data.
bool writePngHeader(const std::string& path, uint32_t w, uint32_t h)
{
    const std::string body = "IHDR" + bigEndian(w) + bigEndian(h) + std::string("\x08\x06\x00\x00\x00", 5);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    std::ofstream(path, std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << bigEndian(13) << body << bigEndian(crc);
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
    const bool ok = writeSparseText(dir + "/long.txt") && writeJpeg(dir + "/huge.jpg", 12000) &&
        writeJpeg(dir + "/big.jpg", 8000) && writePngHeader(dir + "/huge.png", 30000, 30000);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-samples") return makeSamples(argv[2]);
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
    std::printf("%s: %s, peak %.1f MiB\n", argv[1], stateName(preview->state()),
                double(statusKilobytes("VmHWM:")) / 1024);
    return frame ? 0 : 1;
}
