// The map windows' automation objects: a map window's scale read in the process and through the bus, and showing
// 100 opened data items in each of 10 map windows through the collection's actionAfterOpenData. The bus benchmark
// needs a session bus from the start (run it under dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
#include "BenchBusCalls.h"
#include "../tests/app/FeatureSource.h"
#include "app/uMirel32.h"
#include "automation/uBusBridge.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "support/DataFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace {

// An application with one map window showing the builder's areas.
class TWindowApplication {
public:
    TWindowApplication()
    {
        Bench.Start();
        Bench.Idle(3);
        TMirel32_ &app = *Bench.App;
        app.Options->Common()->SetMapWindowCloseQuery(false);
        TTestDataBuilder builder(Bench.Dir.path());
        Shapes = AddFeatureSource(app, PROVIDER_SHP, builder.ShapeFolder(), QStringLiteral("shp"));
        Window = app.MapWindows->Count() > 0 ? app.MapWindows->Items(0) : app.MapWindows->Add(0);
        if (Window && Shapes)
            if (TDataItem_ *areas = Shapes->FindTableByName(QStringLiteral("areas")))
                Window->Legend->AddData(areas->Automation);
        if (Window)
            Window->FitAll();
    }
    TBenchApplication Bench;
    TDataItem_ *Shapes = nullptr;
    TMapWindow_ *Window = nullptr;
};

void BM_ScaleInProcess(benchmark::State &State)
{
    TWindowApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    const ComPtr<IMapWindow> twin = app.Window->Twin;
    double scale = 0;
    for (auto _ : State) {
        twin->get_scale(scale);
        benchmark::DoNotOptimize(scale);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ScaleInProcess);

// The map window's scale read over the bus, in batches of 100 calls (BenchBusCalls.h).
void BM_ScaleOverTheBus(benchmark::State &State)
{
    if (!HaveBenchSessionBus(State))
        return;
    TWindowApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    TimeObjectBusCalls(State, ComPtr<IUnknown>(static_cast<IDispatch *>(app.Bench.Automation.get())),
                       ComPtr<IUnknown>(static_cast<IDispatch *>(app.Window->Twin.get())),
                       QStringLiteral("Mirel.IMapWindow"), QStringLiteral("scale"));
}
BENCHMARK(BM_ScaleOverTheBus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 100 data items (the builder's three tables opened 34 times) shown in every one of 10 windows (action 2): 1,000
// layers made. refresh:1 calls actionAfterOpenData, which draws the ten windows afterwards; refresh:0 calls
// actionAfterOpenData2 with the redraw postponed, the cost of making the layers alone. The layers are removed again
// between the iterations, outside the timing.
void BM_ActionAfterOpenData100Into10(benchmark::State &State)
{
    const bool refresh = State.range(0) != 0;
    TWindowApplication app;
    TMirel32_ &application = *app.Bench.App;
    // The benchmark library calls this function more than once: each call writes its data to a folder of its own.
    static int calls = 0;
    const QString own = QDir(app.Bench.Dir.path()).filePath(QStringLiteral("call%1").arg(++calls));
    QDir().mkpath(own);
    TTestDataBuilder builder(own);
    const QString folder = builder.ShapeFolder();
    QList<TDataItem_ *> items;
    for (int source = 0; items.size() < 100; ++source) {
        TDataItem_ *db = AddFeatureSource(application, PROVIDER_SHP, folder, QStringLiteral("shp%1").arg(source));
        if (!db)
            break;
        for (const char *name : {"points", "lines", "areas"})
            if (TDataItem_ *table = db->FindTableByName(QLatin1String(name)); table && items.size() < 100)
                items << table;
    }
    while (application.MapWindows->Count() < 10)
        application.MapWindows->Add(0);
    OleVariant data = OleVariant::CreateArray(0, qint32(items.size()) - 1, varDispatch);
    for (int i = 0; i < items.size(); ++i)
        data.PutElement(i, OleVariant::FromDispatch(ComPtr<IDispatch>(items[i]->Automation.get())));
    const ComPtr<IMapWindows> windows(application.MapWindows->Twin.get());
    qint64 layers = 0;
    for (auto _ : State) {
        HRESULT result = 0;
        if (refresh)
            windows->actionAfterOpenData(-2, data, result);
        else
            windows->actionAfterOpenData2(-2, data, 0, result);
        if (result != 0) {
            State.SkipWithError("actionAfterOpenData failed");
            break;
        }
        State.PauseTiming();
        layers = 0;
        for (int w = 0; w < application.MapWindows->Count(); ++w)
            layers += application.MapWindows->Items(w)->Legend->Count();
        for (TDataItem_ *item : items)
            application.MapWindows->RemoveData(item->Automation);
        State.ResumeTiming();
    }
    State.counters["items"] = double(items.size());
    State.counters["layers"] = double(layers);
}
BENCHMARK(BM_ActionAfterOpenData100Into10)
    ->ArgName("refresh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
