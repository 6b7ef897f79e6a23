// Decoding a camera-sized photo at the sizes the screens show it, and redrawing a large picture in an
// image view.

#include "bench/support/ProcessStatus.h"
#include "bench/BenchSamples.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace morvelt;
using morvelt::bench::statusKilobytes;

namespace {

// The peak resident memory, in MB, that running `work` once adds. Free heap pages are given back first
// and the high-water mark is reset, so earlier runs neither hide nor inflate the figure.
template<typename Work>
double peakMegabytesOf(Work&& work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current resident size
    const long before = statusKilobytes("VmRSS:");
    work();
    return double(statusKilobytes("VmHWM:") - before) / 1024;
}

// A 12 MP camera photo (4000 x 3000 JPEG) decoded in full (0) or to at most N pixels on its longer side.
void decodeJpeg12MP(benchmark::State& state)
{
    const std::string path = bench::photoLikeJpeg(4000, 3000);
    const int maxSide = int(state.range(0));
    std::shared_ptr<Bitmap> bitmap;
    for (auto _ : state) {
        bitmap = Bitmap::decodeFile(path, maxSide);
        benchmark::DoNotOptimize(bitmap.get());
    }
    if (!bitmap) state.SkipWithError("not decoded");
    else state.SetLabel(std::to_string(bitmap->width()) + "x" + std::to_string(bitmap->height()));
    state.counters["peak_MB"] = peakMegabytesOf([&] { benchmark::DoNotOptimize(Bitmap::decodeFile(path, maxSide)); });
}

// The same photo as PNG: gdk-pixbuf decodes PNG in full and scales after, so only the result is smaller.
void decodePng12MP(benchmark::State& state)
{
    static const std::string png = *bench::photoLikeBitmap(4000, 3000)->pngData();
    const int maxSide = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Bitmap::decodeData(png, maxSide).get());
    state.counters["peak_MB"] = peakMegabytesOf([&] { benchmark::DoNotOptimize(Bitmap::decodeData(png, maxSide)); });
}

std::shared_ptr<ImageView> largePictureView()
{
    static const ImageRef picture = Image::withBitmap(bench::photoLikeBitmap(6000, 4000));
    auto view = ImageView::create(picture);
    view->setFrame({0, 0, 1024, 683});
    return view;
}

// Redrawing a 6000 x 4000 picture shown at 1024 x 683: through the image view's scaled copy...
void imageViewRedraw6000x4000(benchmark::State& state)
{
    auto view = largePictureView();
    auto target = Bitmap::create(1024, 683);
    GraphicsContext context(*target);
    Renderer::render(*view, context); // makes the copy once
    for (auto _ : state) Renderer::render(*view, context);
}

// ...and, as before, scaled down from full size on every redraw.
void imageRedrawFromFullSize6000x4000(benchmark::State& state)
{
    auto view = largePictureView();
    auto target = Bitmap::create(1024, 683);
    GraphicsContext context(*target);
    for (auto _ : state) context.drawBitmap(*view->image()->bitmap(), view->bounds());
}

} // namespace

BENCHMARK(decodeJpeg12MP)->Arg(0)->Arg(1024)->Arg(104)->Unit(benchmark::kMillisecond);
BENCHMARK(decodePng12MP)->Arg(0)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(imageViewRedraw6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(imageRedrawFromFullSize6000x4000)->Unit(benchmark::kMillisecond);
