// Laying out and redrawing a read-only text view holding a long text, as the preview shows a text file.

#include "bench/BenchSamples.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextBlockLayout.h"
#include "platform/render/Renderer.h"
#include "platform/ui/TextView.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace morvelt;

namespace {

constexpr Rect viewFrame{0, 0, 768, 1004}; // the preview pane of an upright iPad window

const std::string& sampleText(size_t bytes)
{
    static std::map<size_t, std::string> texts;
    auto& text = texts[bytes];
    if (text.empty()) text = bench::proseText(bytes);
    return text;
}

std::shared_ptr<TextView> textView(size_t bytes)
{
    auto view = TextView::create(viewFrame);
    view->setEditable(false);
    view->setText(sampleText(bytes));
    view->layoutIfNeeded();
    return view;
}

// Laying out the whole text at the view's width: what a new text, font or width costs once.
void textLayout(benchmark::State& state)
{
    auto view = textView(size_t(state.range(0)));
    const std::string& text = sampleText(size_t(state.range(0)));
    for (auto _ : state) {
        TextBlockLayout layout(text, view->textStyle(), view->textRect().width());
        benchmark::DoNotOptimize(layout.height());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// One redraw of the view scrolled to the middle of its text, the offset moving by a few lines each time
// as while scrolling; the layout is the cached one.
void textRedrawScrolled(benchmark::State& state)
{
    auto view = textView(size_t(state.range(0)));
    auto bitmap = Bitmap::create(int(viewFrame.width()), int(viewFrame.height()));
    GraphicsContext context(*bitmap);
    const double middle = view->contentSize().height / 2;
    int step = 0;
    for (auto _ : state) {
        view->setContentOffset({0, middle + 37 * (step++ % 40)});
        context.save();
        Renderer::render(*view, context);
        context.restore();
    }
    state.counters["lines_drawn"] = view->textLayout()->lastDrawnLines().count;
    state.counters["lines"] = view->textLayout()->lineCount();
}

// The former redraw, for comparison: the whole text laid out and drawn in one piece, clipped to the view.
void textRedrawWholeText(benchmark::State& state)
{
    auto view = textView(size_t(state.range(0)));
    auto bitmap = Bitmap::create(int(viewFrame.width()), int(viewFrame.height()));
    GraphicsContext context(*bitmap);
    const Rect rect = view->textRect();
    for (auto _ : state) {
        context.save();
        context.translate(0, -rect.height() / 2);
        context.drawText(view->text(), rect, view->textStyle());
        context.restore();
    }
}

} // namespace

BENCHMARK(textLayout)->Arg(100 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(textRedrawScrolled)->Arg(100 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(textRedrawWholeText)->Arg(100 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);
