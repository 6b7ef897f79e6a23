/*
 * Makes the benchmarks' sample text and pictures from fixed seeds, so every run draws and decodes
 * the same content. photoLikeJpeg encodes the picture once and keeps the file under the temporary
 * folder, named by its size.
 */
#include "bench/BenchSamples.h"

#include "platform/graphics/Bitmap.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace morvelt::bench {

std::string proseText(size_t bytes)
{
    static const char* words[] = {"the",     "archive", "folder",   "of",    "and",     "a",       "photo",
                                  "to",      "file",    "copied",   "in",    "store",   "was",     "preview",
                                  "network", "with",    "password", "every", "screen",  "shows",   "list",
                                  "its",     "name",    "from",     "cloud", "quickly", "document"};
    // The fixed seed gives the same text on every call.
    std::mt19937 random(42);
    std::string text;
    // A paragraph can run past `bytes`; the extra room covers most of that overshoot before the
    // final cut.
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        // Between 2 and 12 sentences a paragraph, each of 6 to 17 words.
        const int sentences = 2 + int(random() % 11);
        for (int s = 0; s < sentences; ++s) {
            const int count = 6 + int(random() % 12);
            for (int w = 0; w < count; ++w) {
                std::string word = words[random() % std::size(words)];
                if (w == 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
                text += word;
                text += w + 1 < count ? " " : ". ";
            }
        }
        // This replaces the space after the paragraph's last full stop, so each paragraph ends
        // ".\n".
        text.back() = '\n';
    }
    // The cut can fall mid-word. With `bytes` 0 the loop never runs and the result is empty.
    text.resize(bytes);
    return text;
}

std::shared_ptr<Bitmap> photoLikeBitmap(int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    cairo_surface_t* surface = bitmap->surface();
    // cairo must finish pending drawing before its buffer is written directly.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            const int noise = int(random() % 16);
            // Red rises across the width, e.g. 60 at x = 0 to about 209 at the right edge, plus
            // noise of 0 to 15; `& 0xff` keeps the value to one byte.
            const uint32_t r = uint32_t(60 + 150 * x / width + noise) & 0xff;
            const uint32_t g = uint32_t(90 + 120 * y / height + noise) & 0xff;
            // Blue falls from 200 toward the bottom-right corner, where it comes to about 80 plus
            // noise.
            const uint32_t b = uint32_t(200 - 120 * (x + y) / (width + height) + noise) & 0xff;
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return bitmap;
}

std::string photoLikeJpeg(int width, int height)
{
    namespace fs = std::filesystem;
    const fs::path path =
        fs::temp_directory_path() / ("morvelt-bench-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    // A file already at this path is reused as it is, without checking its contents.
    if (!fs::exists(path)) {
        auto jpeg = photoLikeBitmap(width, height)->jpegData(0.9);
        // Without the sample the benchmarks cannot run, so an encoding failure ends the process.
        if (!jpeg.ok()) std::abort();
        std::ofstream(path, std::ios::binary) << *jpeg;
    }
    return path.string();
}

} // namespace morvelt::bench
