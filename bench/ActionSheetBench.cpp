// Showing an action sheet of many buttons, as the open-in menu lists every handler the desktop has.

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace morvelt;

namespace {

// Adding N titles and showing the sheet (which lays out one button per title): linear in N.
void actionSheetButtons(benchmark::State& state)
{
    RunLoop::main().resetForTesting();
    auto window = Window::create({0, 0, 1024, 768});
    for (auto _ : state) {
        auto sheet = ActionSheet::create("", {});
        for (int64_t i = 0; i < state.range(0); ++i) sheet->addButtonWithTitle("Handler " + std::to_string(i));
        sheet->showInView(*window);
        benchmark::DoNotOptimize(sheet->buttons().size());
        state.PauseTiming();
        sheet->dismissWithClickedButtonIndex(-1, false);
        RunLoop::main().advance(1);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(actionSheetButtons)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace
