// The legend manager over a legend of 5,000 layers: filling the rows, each of the five column sorts, moving all
// rows down one place, and carrying a reversed row order over to the legend.
#include "BenchStyle.h"
#include "layerdialogs/fLegendMgr.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uSymbolPaint.h"

#include <QAction>
#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

// A table that counts as connected without reading data.
class TBenchTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    bool connected() override { return true; }
};

// A map window whose legend holds Count layers of points, lines and areas in turn.
struct TBenchLegend {
    // The tables receive this entry as a raw pointer. As a member it is released after the
    // destructor's body, so it outlives the closing of the window.
    ComPtr<TSimpleFeatureEntry> Database = MakeCom<TSimpleFeatureEntry>();
    TMapWindow_ *Window = nullptr;

    // Without a window or legend the constructor returns early and leaves no layers behind, so a
    // benchmark must ask Ok before it uses Window.
    explicit TBenchLegend(int Count)
    {
        Database->setProvider(PROVIDER_SHP);
        Database->setItemPath(QStringLiteral("/bench/shp"));
        Window = TMapWindow_::Create(nullptr, 0x20001);
        if (!Window || !Window->Legend)
            return;
        const qint32 kinds[] = {GEOMTYPE_POINT, GEOMTYPE_LINE, GEOMTYPE_AREA};
        for (int i = 0; i < Count; ++i) {
            // The remainder deals the kinds out in turn: 5,000 layers give 1,667 points, 1,667
            // lines and 1,666 areas.
            TFoundTable found;
            found.Name = QStringLiteral("t%1").arg(i);
            found.GeometryType = kinds[i % 3];
            ComPtr<TBenchTable> table(new TBenchTable(Database.get(), found, 0));
            // The number is padded to five digits, as in "layer 00042", so that names in text
            // order follow the order of adding.
            Window->Legend->AddLayer(ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(table.get())),
                                     ComPtr<IMRDataItem>(), QStringLiteral("layer %1").arg(i, 5, 10, QLatin1Char('0')));
        }
    }
    ~TBenchLegend()
    {
        if (Window)
            Window->Close();
        // Events still pending after the close are handled here, while Database exists and before
        // the next benchmark builds its own legend.
        QCoreApplication::processEvents();
    }
    // On failure this also marks the run as skipped with an error, so the caller has only to
    // return before its timed loop.
    bool Ok(benchmark::State &State, int Count) const
    {
        if (Window && Window->Legend && Window->Legend->Count() == Count)
            return true;
        State.SkipWithError("the legend is not complete");
        return false;
    }
};

void BM_LegendManagerFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    TBenchLegend legend(count);
    if (!legend.Ok(state, count))
        return;
    for (auto _ : state) {
        // The form is local to the loop body, so its construction and destruction are timed along
        // with FillRows.
        TLegendMgrF form(nullptr, legend.Window->Legend.get());
        form.FillRows();
        benchmark::DoNotOptimize(form.lvItems->topLevelItemCount());
        state.PauseTiming();
        if (form.lvItems->topLevelItemCount() != count)
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LegendManagerFill)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Column 1 to 5, each clicked once (ascending) after the legend order.
void BM_LegendManagerSort(benchmark::State &state)
{
    const int count = 5000, column = int(state.range(0));
    TBenchLegend legend(count);
    if (!legend.Ok(state, count))
        return;
    TLegendMgrF form(nullptr, legend.Window->Legend.get());
    form.FillRows();
    for (auto _ : state) {
        form.SortBy(column);
        state.PauseTiming();
        // Going back to the legend order, untimed, gives each iteration the same starting rows.
        // Without it the second pass would meet a column that is already sorted.
        form.SortBy(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LegendManagerSort)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LegendManagerMoveAllDown(benchmark::State &state)
{
    const int count = int(state.range(0));
    TBenchLegend legend(count);
    if (!legend.Ok(state, count))
        return;
    TLegendMgrF form(nullptr, legend.Window->Legend.get());
    form.FillRows();
    for (auto _ : state) {
        // Selecting is part of the measured time. It is repeated in each iteration so that the
        // move does not depend on what selection the previous one left.
        form.acSelAll->trigger();
        form.acMoveDown->trigger();
    }
}
BENCHMARK(BM_LegendManagerMoveAllDown)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LegendManagerApplyReversedOrder(benchmark::State &state)
{
    const int count = int(state.range(0));
    TBenchLegend legend(count);
    if (!legend.Ok(state, count))
        return;
    TLegendMgrF form(nullptr, legend.Window->Legend.get());
    form.FillRows();
    for (auto _ : state) {
        state.PauseTiming();
        // The rows in the reverse of the legend's current order.
        QList<QTreeWidgetItem *> rows;
        // Taking from the front and prepending reverses the rows: A, B, C becomes C, B, A. A taken
        // item no longer belongs to the tree, so the list must hand all of them back below.
        while (form.lvItems->topLevelItemCount() > 0)
            rows.prepend(form.lvItems->takeTopLevelItem(0));
        form.lvItems->addTopLevelItems(rows);
        state.ResumeTiming();
        // Each pass reverses the order the previous one applied, so there is a full reversal to
        // carry over every time, not only in the first iteration.
        form.ApplyOrder();
    }
}
BENCHMARK(BM_LegendManagerApplyReversedOrder)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when the platform is chosen; unlike a
    // default, this replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    // The servers are registered once, ahead of the benchmarks, which create map windows and
    // layers as soon as they run.
    RegisterMapControlServers();
    RegisterTransferServer();
    RegisterSymbolPaintServers();
    RegisterMRKDGServers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
