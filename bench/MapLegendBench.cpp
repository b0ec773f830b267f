// The legend panel of a map window: building a legend of 5,000 layers one by one in the automatic layer order
// (points, lines and areas in turn, each placed in the list, the tree and the view collection), and rebuilding the
// node of a point layer coloured through a table transfer of 1,000 classes.
#include "BenchStyle.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uSymbolPaint.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "foundation/uNodes.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// A table that counts as connected without reading data.
class TBenchTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    // Lets the tables be used although nothing is opened at the database's path, so the figures
    // hold the legend's work and no file access.
    bool connected() override { return true; }
};

// The tables of one run and the database entry they are built on. Database is declared first, so
// it is built before the tables that receive its pointer and released after them.
struct TBenchData {
    ComPtr<TSimpleFeatureEntry> Database = MakeCom<TSimpleFeatureEntry>();
    QList<ComPtr<IUnknown>> Tables;

    explicit TBenchData(int Count)
    {
        Database->setProvider(PROVIDER_SHP);
        Database->setItemPath(QStringLiteral("/bench/shp"));
        // The kinds alternate by i % 3, so neighbouring layers differ in kind and each insertion
        // has to find its place by kind. A count of 5,000 gives 1,667 points, 1,667 lines and
        // 1,666 areas.
        const qint32 kinds[] = {GEOMTYPE_POINT, GEOMTYPE_LINE, GEOMTYPE_AREA};
        for (int i = 0; i < Count; ++i) {
            TFoundTable found;
            found.Name = QStringLiteral("t%1").arg(i);
            found.GeometryType = kinds[i % 3];
            ComPtr<TBenchTable> table(new TBenchTable(Database.get(), found, 0));
            Tables << ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(table.get()));
        }
    }
};

// Opens the window a benchmark works on. On null the error is already recorded in the state, and
// the callers just return.
TMapWindow_ *NewWindow(benchmark::State &State)
{
    TMapWindow_ *window = TMapWindow_::Create(nullptr, 0x20001);
    if (!window || !window->Legend || !window->Ocx())
        State.SkipWithError("no map window");
    return window;
}

void BM_LegendOf5000Layers(benchmark::State &state)
{
    const int count = int(state.range(0));
    TBenchData data(count);
    TMapWindow_ *window = NewWindow(state);
    if (!window)
        return;
    TMapLegend_ *legend = window->Legend.get();
    const ComPtr<IViewColl> coll = legend->ViewColl();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            legend->AddLayer(data.Tables[i], ComPtr<IMRDataItem>(), QStringLiteral("layer %1").arg(i));
        // The check and the clearing are kept out of the time, which covers the AddLayer calls.
        state.PauseTiming();
        // A legend that lost its order would be measured for nothing.
        if (legend->Count() != count || coll->Count() != count ||
            legend->Tree->Root()->Count() != count ||
            TMapLegend_::LayerOrderCode(legend->Items.first()->MainEntry) != 1)
            state.SkipWithError("the legend is not complete");
        // Each pass has to start from an empty legend; otherwise the second would end with twice
        // the count and fail the check above.
        legend->Clear();
        state.ResumeTiming();
    }
    state.counters["layers"] = count;
    window->Close();
    // Handles the events that closing has queued here, before another benchmark opens its window.
    QCoreApplication::processEvents();
}
// Two sizes show the growth: if the cost per layer stayed constant, 5,000 layers would take five
// times as long as 1,000.
BENCHMARK(BM_LegendOf5000Layers)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_NodeRefreshOf1000Classes(benchmark::State &state)
{
    const int classes = int(state.range(0));
    // A single table has index 0 and is therefore a point table.
    TBenchData data(1);
    TMapWindow_ *window = NewWindow(state);
    if (!window)
        return;
    TMapLegend_ *legend = window->Legend.get();
    TMapLegendItem_ *layer = legend->AddLayer(data.Tables[0], ComPtr<IMRDataItem>(), QStringLiteral("points"));
    if (!layer) {
        state.SkipWithError("no layer");
        return;
    }
    const ComPtr<ITableColorTransferByVariant> transfer = CoTableColorTransferByVariant::Create();
    // Gives each class a colour of its own. The product wraps at 32 bits and the mask keeps the
    // low 24; as the factor is odd, different i below 2^24 give different colours. For example, 1
    // gives 0x3779B1 and 2 gives 0x6EF362.
    for (int i = 0; i < classes; ++i)
        transfer->addEntry(OleVariant(qint32(i)), TColor((i * 2654435761u) & 0xFFFFFF));
    layer->MainEntry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(7)));
    layer->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(QStringLiteral("CLASS")));
    layer->MainEntry->setProperty(QStringLiteral("Transfer1"), OleVariant::FromUnknown(ComPtr<IUnknown>(transfer)));
    layer->ShowColItem = true;
    for (auto _ : state) {
        layer->RefreshNode(true, true);
        // Reading the count through DoNotOptimize keeps the compiler from dropping the result as
        // unused.
        benchmark::DoNotOptimize(layer->Node->Count());
    }
    // The layer's node must have one child, and that child one row per class and one more: 1,001
    // for 1,000 classes. Checked after many refreshes, this also shows that a refresh replaces the
    // rows instead of adding to them.
    if (layer->Node->Count() != 1 || layer->Node->GetChild(0)->Count() != classes + 1)
        state.SkipWithError("the node does not show every class");
    state.counters["classes"] = classes;
    window->Close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_NodeRefreshOf1000Classes)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    // The servers are registered before any benchmark runs, since the benchmarks create the map
    // window and the colour transfer in their set-up.
    RegisterMapControlServers();
    RegisterTransferServer();
    RegisterSymbolPaintServers();
    RegisterMRKDGServers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
