// The colour transfer wizard's values over a 1,000,000-row GeoPackage column (written with GDAL once): collecting
// the distinct values and scanning the range, by column and by expression (rows/s); classifying the values through
// the 150-interval range transfer made from them (values/s); and exporting and importing 1,000 transfers through an
// exchange file (transfers/s).
#include "BenchWizardData.h"
#include "colour/uTransferWizard.h"
#include "colour/uTransfersExchange.h"
#include "colour/uColorLists.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRTransfers.h"
#include "transfers/uSymbolTransfers.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

constexpr int kRows = 1000000;

struct TBenchData {
    // Declared first so that it is destroyed last: members go in reverse order, so the entry and
    // the table are released before the directory with their file is removed.
    QTemporaryDir Dir;
    ComPtr<ITSimpleFeatureTable> Table;
    ComPtr<ITSimpleFeatureEntry> Entry;
    TBenchData()
    {
        Entry = bench::MakeBigValueTable(Dir.filePath(QStringLiteral("big.gpkg")), kRows);
        Table = Entry->findTableByName(QStringLiteral("big"));
    }
};

// The GeoPackage is written on the first call, whichever benchmark makes it. Each caller reaches
// it before its timed loop, so that cost stays out of the results.
TBenchData &Data()
{
    static TBenchData data;
    return data;
}

// Binds an expression to the shared table, so the expression benchmarks read the same rows as the
// column ones and can be compared with them.
ComPtr<IFormixHandler> Handler(const QString &Expression)
{
    ComPtr<IFormixHandler> handler = CoFormixHandler::Create();
    handler->setExpression(Expression);
    handler->setTable(ComPtr<IDispatch>(Data().Table));
    return handler;
}

void BM_CollectColumn(benchmark::State &State)
{
    const ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(Data().Table);
    TWizardValues values;
    for (auto _ : State) {
        values.CollectColumn(set.get(), QStringLiteral("V"), WVT_INTEGER);
        benchmark::DoNotOptimize(values.List.Count());
    }
    // One iteration passes over the whole table, so two iterations count as 2,000,000 rows.
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_CollectExpression(benchmark::State &State)
{
    const ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(Data().Table);
    // Doubles the column that BM_CollectColumn reads directly, so the gap between the two results
    // is the price of evaluating an expression per row.
    const ComPtr<IFormixHandler> handler = Handler(QStringLiteral("@V * 2"));
    TWizardValues values;
    for (auto _ : State) {
        values.CollectExpression(set.get(), handler.get(), WVT_INTEGER);
        benchmark::DoNotOptimize(values.List.Count());
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_ScanColumn(benchmark::State &State)
{
    const ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(Data().Table);
    TWizardValues values;
    for (auto _ : State) {
        values.ScanColumn(set.get(), QStringLiteral("V"));
        // Reading a result of the scan keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(values.Maximum);
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_ScanExpression(benchmark::State &State)
{
    const ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(Data().Table);
    const ComPtr<IFormixHandler> handler = Handler(QStringLiteral("@V * 2"));
    TWizardValues values;
    for (auto _ : State) {
        values.ScanExpression(set.get(), handler.get());
        benchmark::DoNotOptimize(values.Maximum);
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

// The 150 integer intervals of 0..999 as the wizard hands them over, then one colour per row value.
void BM_ClassifyThroughRangeTransfer(benchmark::State &State)
{
    RegisterTransferServer();
    // A fixed seed, set before Split, keeps the interval colours from depending on an earlier use
    // of the generator.
    SeedColorGenerator(1);
    TWizardValues values;
    values.Minimum = 0;
    values.Maximum = 999;
    qint32 type = WVT_INTEGER;
    values.Split(type, 150);
    const ComPtr<IRangeColorTransferByVariant> range = CoRangeColorTransferByVariant::Create();
    range->setValueType(type);
    for (int i = 0; i < values.List.Count(); ++i) {
        const TVariantListItem *item = values.List.GetItem(i);
        // The upper bound goes in one above the item's Value2: an item with Value2 6 is entered
        // with 7. The bound is built as a 64-bit integer, like the value it is read from.
        range->addEntry(item->Value, OleVariant::FromI8(item->Value2.AsInt64() + 1), TColor(item->Data1));
    }
    const ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(Data().Table);
    std::vector<OleVariant> rows;
    rows.reserve(kRows);
    // Copies the column into memory first, so the timed loop measures the colour lookup and not
    // the reading of the table.
    for (set->first(); !set->end(); set->next())
        rows.push_back(OleVariant(int(set->asInteger(QStringLiteral("V")))));
    // Taken once, after the last addEntry, and reused for all rows and iterations.
    const TColorResolverPtr resolver = range->colorResolver();
    for (auto _ : State) {
        // Summing the colours makes each lookup count towards a result that is used. 64 bits leave
        // ample room for a million colours.
        quint64 sum = 0;
        for (const OleVariant &v : rows)
            sum += resolver->ColorOf(v);
        benchmark::DoNotOptimize(sum);
    }
    State.SetItemsProcessed(State.iterations() * qint64(rows.size()));
}

// Builds 1,000 table transfers of ten entries each, with the values 0 to 9 and the colours 0 to
// 9000, before the timing starts.
void BM_ExportImportTransfers(benchmark::State &State)
{
    RegisterTransferServer();
    QList<TExchangeTransfer> transfers;
    for (int i = 0; i < 1000; ++i) {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        t->setValueType(3);
        for (int v = 0; v < 10; ++v)
            t->addEntry(OleVariant(v), TColor(v * 1000));
        transfers << TExchangeTransfer{QStringLiteral("T%1").arg(i), QString(), TRF_TABLE, 0, ComPtr<IUnknown>(t)};
    }
    // Only the temporary directory is needed here, but Data() also builds the big table if no
    // earlier benchmark did.
    const QString file = Data().Dir.filePath(QStringLiteral("transfers.xml"));
    for (auto _ : State) {
        // Each iteration writes the same path again and reads it back, so the time is that of a
        // full round trip.
        WriteTransfersExchangeFile(file, TExchangeKind::Color, transfers, nullptr);
        const QList<TExchangeTransfer> read = ReadTransfersExchangeFile(file, TExchangeKind::Color, nullptr, nullptr);
        benchmark::DoNotOptimize(read.size());
    }
    // A transfer written and read back counts once, not twice.
    State.SetItemsProcessed(State.iterations() * 1000);
}

} // namespace

// The iteration counts are fixed because one pass takes in a million rows; the library would
// otherwise choose the count itself by repeated trial runs.
BENCHMARK(BM_CollectColumn)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CollectExpression)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanColumn)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanExpression)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ClassifyThroughRangeTransfer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportImportTransfers)->Unit(benchmark::kMillisecond)->Iterations(3);
// Defines the program's main, so no other source linked with this one may do the same.
BENCHMARK_MAIN();
