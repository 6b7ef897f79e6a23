#pragma once

// The sample content the benchmarks draw and decode, made the same way on every run.

#include <memory>
#include <string>

namespace morvelt {
class Bitmap;
}

namespace morvelt::bench {

// About `bytes` of prose: paragraphs of 2 to 12 sentences of ordinary words, one paragraph a line, so
// that a text view both wraps long lines and breaks at line ends.
std::string proseText(size_t bytes);

// A photo-like picture: smooth gradients with fine noise, so that JPEG compresses it as it would a photo.
std::shared_ptr<Bitmap> photoLikeBitmap(int width, int height);

// The path of a JPEG file (quality 0.9) of a photoLikeBitmap, written once per run into the temporary
// folder.
std::string photoLikeJpeg(int width, int height);

} // namespace morvelt::bench
