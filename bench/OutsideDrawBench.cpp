// The symbol painter and the transfers' resolvers: symbols painted per second at 80 x 24 over a library of 5,000
// symbols, and value look-ups per second through a 1,000-row table and a 1,000-interval range.
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "symbolmodel/uSymObjects8.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 2,000 points, 2,000 lines and 1,000 areas: copies of the standard library's symbols.
ComPtr<ISymbolLibrary> BenchLibrary()
{
    // Statics are destroyed in reverse order, so the library is released before the folder holding
    // its file is removed.
    static QTemporaryDir dir;
    static ComPtr<ISymbolLibrary> lib;
    // The library is built by the first call only; later calls, from whichever benchmark, share
    // the same object.
    if (lib) return lib;
    const std::unique_ptr<TSymbolLibrary_> std = BuildStandardSymbolLibrary();
    TSymbolLibrary_ big;
    const std::pair<TSymbolList_ *, TSymbolList_ *> lists[] = {
        {std->Points.get(), big.Points.get()}, {std->Lines.get(), big.Lines.get()}, {std->Areas.get(), big.Areas.get()}};
    // In the order of the pairs above: points, lines, areas. BM_PaintSymbols repeats these numbers
    // and must be changed with them.
    const int counts[] = {2000, 2000, 1000};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < counts[k]; ++i) {
            qint32 index = -1;
            lists[k].second->AddNewSymbol(QString::number(i), i, index);
            TSymbolItem_ *item = lists[k].second->GetSymbol(index);
            // The first 16 standard symbols of each list are copied in turn, so symbol 35 is a
            // copy of symbol 3. Each standard list must therefore hold at least 16.
            item->Assign(*lists[k].first->GetSymbol(i % 16));
            item->ReattachOwners();
        }
    const QString path = dir.filePath("bench.sli");
    big.SaveToFile(path);
    // The symbols are written to a file and opened again through the library object, so the
    // benchmarks work on a library as loaded from disk.
    lib = CoMRSymbolLib8::Create();
    lib->open(path, 0);
    return lib;
}

// One iteration paints one symbol and moves on to the next, so a run walks through the whole
// library instead of repeating one symbol. Clearing the image and opening the painter are part of
// the measured time.
void BM_PaintSymbols(benchmark::State &state)
{
    ComPtr<ISymbolLibrary> lib = BenchLibrary();
    ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    painter->setLibrary(LibraryVariant(lib.get()));
    painter->setColor(clNavy);
    QImage image(80, 24, QImage::Format_ARGB32_Premultiplied);
    const int counts[] = {2000, 2000, 1000};
    int kind = 0, number = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        painter->setGeometryKind(kind + 1);
        painter->setSymbolNumber(number);
        if (painter->paint(p, image.rect()) != S_OK) state.SkipWithError("nothing painted");
        // After point 1,999 the number returns to 0 and the kind moves to lines; after area 999 it
        // wraps round to the points. A full round is 5,000 iterations.
        if (++number == counts[kind]) {
            number = 0;
            kind = (kind + 1) % 3;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintSymbols);

// 1,000 look-ups per iteration.
void BM_ResolveTable(benchmark::State &state)
{
    ComPtr<ITableSymbolTransferByVariant> t = CoTableSymbolTransferByVariant::Create();
    ComPtr<ISymbolLibrary> lib = BenchLibrary();
    t->setValueType(1, 3);
    // The keys are 0, 3, 6 up to 2,997, and the loop below asks for exactly these, so each look-up
    // has a matching row.
    for (int i = 0; i < 1000; ++i)
        t->addRow(1, OleVariant(i * 3), i, LibraryVariant(lib.get()));
    // The resolver is taken once, after the rows are in and before the timing starts, so only the
    // look-ups are measured.
    const TSymbolResolverPtr resolver = t->symbolResolver();
    TResolvedSymbol s;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(resolver->SymbolOf(OleVariant(i * 3), 1, s));
    // One iteration makes 1,000 look-ups, so the reported rate is in look-ups and not in passes
    // over the table.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ResolveTable);

void BM_ResolveRange(benchmark::State &state)
{
    ComPtr<IRangeSymbolTransferByVariant> t = CoRangeSymbolTransferByVariant::Create();
    ComPtr<ISymbolLibrary> lib = BenchLibrary();
    t->setValueType(3, 5);
    // Row i covers 10i to 10i + 10 and the next row starts where it ends. The value asked for is
    // 10i + 5.5: for row 7, 75.5 between 70 and 80, so no look-up falls on a shared border.
    for (int i = 0; i < 1000; ++i)
        t->addRow(3, OleVariant(i * 10.0), OleVariant(i * 10.0 + 10.0), i % 1000, LibraryVariant(lib.get()));
    const TSymbolResolverPtr resolver = t->symbolResolver();
    TResolvedSymbol s;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(resolver->SymbolOf(OleVariant(i * 10.0 + 5.5), 3, s));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ResolveRange);

void BM_ResolveColorTable(benchmark::State &state)
{
    ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
    t->setValueType(8);
    for (int i = 0; i < 1000; ++i)
        t->addEntry(OleVariant(QStringLiteral("class %1").arg(i)), TColor(i));
    const TColorResolverPtr resolver = t->colorResolver();
    QList<OleVariant> values;
    // The text values are made beforehand, so formatting the strings stays out of the timing.
    for (int i = 0; i < 1000; ++i)
        values << OleVariant(QStringLiteral("class %1").arg(i));
    for (auto _ : state)
        for (const OleVariant &v : values)
            benchmark::DoNotOptimize(resolver->ColorOf(v));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ResolveColorTable);

} // namespace

int main(int argc, char **argv)
{
    // Only a default: a platform chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterOutsideDrawServers();
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the options it knows, so whatever is left is a mistyped or
    // foreign argument and ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
