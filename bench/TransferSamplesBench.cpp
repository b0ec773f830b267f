// The samples and lookups of the library and transfer lists:
// - BuildStyles of a text-style library of 1,000 styles at 75 x 250 pixels (samples/s);
// - IndexOfSymbol over 20 symbol libraries of 5,000 point symbols each (lookups/s), the symbol asked for lying in
//   the last library;
// - IndexOfStdTransferForSymbol over 20 standard transfers, one over each of those libraries (lookups/s).
#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolTransfers.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kStyles = 1000;
constexpr int kLibraries = 20;
constexpr int kSymbols = 5000;

void BM_BuildStyles(benchmark::State &state)
{
    RegisterOutsideDrawServers();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.tts"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray xml = "<TextStyles>";
        for (int n = 1; n <= kStyles; ++n)
            xml += QStringLiteral("<Style Number=\"%1\" Name=\"Style %1\" Font=\"Serif\" Height=\"%2\"/>")
                       .arg(n)
                       .arg(1 + n % 5)
                       .toUtf8();
        f.write(xml + "</TextStyles>");
    }
    const ComPtr<ISymbolLibrary> lib = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    lib->open(path, 0);
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    transfer->addRange(1, 1, kStyles, 0, LibraryVariant(lib.get()));
    TSymbolTransferDraw draw(nullptr, ComPtr<ISymbolTransfer>(transfer), 75, 250);
    qint32 scale = 1000;
    for (auto _ : state) {
        // Another scale each time: the same scales again would keep the samples.
        draw.BuildStyles(++scale, 1000);
        benchmark::DoNotOptimize(draw.Images.size());
    }
    state.SetItemsProcessed(state.iterations() * draw.GetCount());
    state.counters["samples"] = draw.GetCount();
}

// Twenty libraries of 5,000 point symbols (numbered from library * 5000), their draws and a standard transfer over
// each.
struct TLibraries {
    TSymbolLibsList Libs;
    TSymbolTransfersList Transfers{nullptr, 0};

    TLibraries()
    {
        // The lookups read the libraries' draws only; the transfers' own samples would double the memory.
        Transfers.BuildItemDraws = false;
        for (int l = 0; l < kLibraries; ++l) {
            auto model = std::make_shared<TSymbolLibrary_>();
            qint32 index = -1;
            for (int n = 0; n < kSymbols; ++n)
                model->Points->AddNewSymbol(QStringLiteral("S%1").arg(n), l * kSymbols + n, index);
            Libs.AddSymbolLibrary(QStringLiteral("L%1").arg(l), QString(), QStringLiteral("/libs/%1.sli").arg(l),
                                  model);
            const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
            AddSymbolLibraryRanges(transfer, Libs.GetItem(l)->LibraryObject);
            Transfers.AddTransfer(QStringLiteral("T%1").arg(l), QString(), false, ComPtr<ISymbolTransfer>(transfer));
        }
    }
};

TLibraries &Libraries()
{
    static TLibraries libraries;
    return libraries;
}

void BM_IndexOfSymbol(benchmark::State &state)
{
    TLibraries &l = Libraries();
    qint32 n = 0;
    for (auto _ : state) {
        const qint32 number = (kLibraries - 1) * kSymbols + (n++ % kSymbols);
        benchmark::DoNotOptimize(l.Libs.IndexOfSymbol(number, 1));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IndexOfStdTransferForSymbol(benchmark::State &state)
{
    TLibraries &l = Libraries();
    ISymbolLibrary *last = l.Libs.GetItem(kLibraries - 1)->LibraryObject.get();
    qint32 n = 0;
    for (auto _ : state) {
        const qint32 number = (kLibraries - 1) * kSymbols + (n++ % kSymbols);
        benchmark::DoNotOptimize(l.Transfers.IndexOfStdTransferForSymbol(last, 1, number));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BuildStyles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexOfSymbol)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexOfStdTransferForSymbol)->Unit(benchmark::kMicrosecond);

} // namespace
