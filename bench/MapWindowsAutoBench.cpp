// The map windows' automation objects: a map window's scale read in the process and through the bus, and showing
// 100 opened data items in each of 10 map windows through the collection's actionAfterOpenData. The bus benchmark
// needs a session bus from the start (run it under dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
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
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <atomic>
#include <climits>
#include <thread>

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
        Shapes = AddSource(app, builder.ShapeFolder(), QStringLiteral("shp"));
        Window = app.MapWindows->Count() > 0 ? app.MapWindows->Items(0) : app.MapWindows->Add(0);
        if (Window && Shapes)
            if (TDataItem_ *areas = Shapes->FindTableByName(QStringLiteral("areas")))
                Window->Legend->AddData(areas->Automation);
        if (Window)
            Window->FitAll();
    }
    // The shapefile folder as a connected source of the data tree, with its tables.
    static TDataItem_ *AddSource(TMirel32_ &App, const QString &Folder, const QString &Name)
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(Folder);
        entry->setName(Name);
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        App.DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return App.DataTree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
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

// The bridge serves on the GUI thread as in the program; a client thread makes blocking calls meanwhile. Each
// iteration is a batch of 100 calls, timed by the wall clock.
void BM_ScaleOverTheBus(benchmark::State &State)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        State.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    TWindowApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    StartAutomationBridge(ComPtr<IUnknown>(static_cast<IDispatch *>(app.Bench.Automation.get())),
                          [](const QString &) { return ComPtr<IUnknown>(); });
    TBusBridge *bridge = AutomationBridge();
    if (!bridge) {
        State.SkipWithError("the bridge did not start");
        return;
    }
    const QString path = bridge->PathOf(ComPtr<IUnknown>(static_cast<IDispatch *>(app.Window->Twin.get())),
                                        QStringLiteral(":bench"));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-scale"));
    const QString service = bridge->OwnsWellKnownName()
                                ? MIREL_BUS_NAME
                                : QStringLiteral("Mirel.Mirel32.p%1").arg(QCoreApplication::applicationPid());
    constexpr int Batch = 100;
    std::atomic<bool> failed {false};
    for (auto _ : State) {
        std::atomic<bool> done {false};
        QElapsedTimer timer;
        timer.start();
        std::thread caller([&] {
            for (int i = 0; i < Batch; ++i) {
                const QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("Mirel.IMapWindow"),
                                                                         QStringLiteral("scale"));
                if (client.call(call, QDBus::Block, INT_MAX).type() != QDBusMessage::ReplyMessage)
                    failed = true;
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        caller.join();
        State.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (failed)
        State.SkipWithError("a call failed");
    State.SetItemsProcessed(State.iterations() * Batch);
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-scale"));
    StopAutomationBridge();
}
BENCHMARK(BM_ScaleOverTheBus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 100 data items (the builder's three tables opened 34 times) shown in every one of 10 windows (action 2, redraw
// postponed): 1,000 layers made. The layers are removed again between the iterations, outside the timing.
void BM_ActionAfterOpenData100Into10(benchmark::State &State)
{
    TWindowApplication app;
    TMirel32_ &application = *app.Bench.App;
    TTestDataBuilder builder(app.Bench.Dir.path());
    const QString folder = builder.ShapeFolder();
    QList<TDataItem_ *> items;
    for (int source = 0; items.size() < 100; ++source) {
        TDataItem_ *db = TWindowApplication::AddSource(application, folder, QStringLiteral("shp%1").arg(source));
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
BENCHMARK(BM_ActionAfterOpenData100Into10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
