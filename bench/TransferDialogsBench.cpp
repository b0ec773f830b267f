// The symbol picker and the symbol preview window:
// - filling TGetSymbolF's three lists from a library of 5,000 point, 5,000 line and 5,000 area symbols (ms);
// - rendering the symbol preview window's image at 400 x 400 pixels (renders/s).
#include "BenchSymbolLibs.h"
#include "outsidedraw/uOutsideDraw.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/fGetSymbol.h"
#include "transfers/fSymbolPreview.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QLabel>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSymbols = 5000;

class TBenchApp : public ITransfersApplication {
public:
    TSymbolLibsList Libs;
    TSymbolLibsList *SymbolLibs() override { return &Libs; }

    TBenchApp()
    {
        bench::OpenBigSymbolLibrary(Libs, kSymbols);
    }
};

// Both benchmarks share one application, built on the first call and kept until exit. They fetch
// it before their timed loops, so loading the libraries is not measured.
TBenchApp &App()
{
    static TBenchApp app;
    return app;
}

void BM_FillSymbolLists(benchmark::State &state)
{
    TBenchApp &app = App();
    TGetSymbolF picker(nullptr);
    picker.Init(&app);
    for (auto _ : state) {
        picker.FillSymbolLists();
        benchmark::DoNotOptimize(picker.lbSymA->count());
    }
    state.counters["lines"] = picker.lbSymP->count() + picker.lbSymL->count() + picker.lbSymA->count();
}

void BM_RenderSymbolPreview(benchmark::State &state)
{
    TBenchApp &app = App();
    ShowSymbolPreviewWindow(nullptr, &app, 1, 0, 1, 0x0000FF);
    TSymbolPreviewF *window = SymbolPreviewWindow();
    const int frame = window->imSymbol->frameWidth();
    // The label's frame lies inside its fixed size, so twice the frame width is added to leave 400
    // x 400 for the contents: a frame of 1 gives a 402 x 402 label.
    window->imSymbol->setFixedSize(400 + 2 * frame, 400 + 2 * frame);
    window->adjustSize();
    qint32 symbol = 0;
    for (auto _ : state) {
        // Walks the numbers 1 to 5000 and wraps: counter 4999 gives 5000, counter 5000 gives 1
        // again. No two renders in a row ask for the same symbol.
        window->Symbol = symbol++ % kSymbols + 1;
        window->Render();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["width"] = window->Bitmap.width();
    state.counters["height"] = window->Bitmap.height();
    // The window was opened with a null owner, so no parent deletes it.
    delete window;
}

BENCHMARK(BM_FillSymbolLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSymbolPreview)->Unit(benchmark::kMicrosecond);

} // namespace
