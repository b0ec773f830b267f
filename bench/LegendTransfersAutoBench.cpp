// The legend's and the transfer lists' automation objects: walking a legend of 1,000 layers with getItemByIndex in
// the process and through the bus, reading a layer's Description in the process, and making a colour table transfer
// of 10,000 values with createTableTransfer. The bus benchmark needs a session bus from the start (run it under
// dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
#include "BenchBusCalls.h"
#include "app/uMirel32.h"
#include "automation/uBusBridge.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uTransfersAuto.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int LegendBenchLayers = 1000;

// An application with one map window whose legend holds 1,000 layers (without data: the walk does not draw).
class TLegendApplication {
public:
    TLegendApplication()
    {
        Bench.Start();
        Bench.Idle(3);
        TMirel32_ &app = *Bench.App;
        app.Options->Common()->SetMapWindowCloseQuery(false);
        Window = app.MapWindows->Count() > 0 ? app.MapWindows->Items(0) : app.MapWindows->Add(0);
        if (!Window)
            return;
        Window->Legend->BeginUpdate();
        for (int i = Window->Legend->Count(); i < LegendBenchLayers; ++i)
            Window->Legend->Add(QStringLiteral("layer %1").arg(i));
        Window->Legend->EndUpdate();
    }
    TBenchApplication Bench;
    TMapWindow_ *Window = nullptr;
};

void BM_LegendWalkInProcess(benchmark::State &State)
{
    TLegendApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    const ComPtr<IMapLegend> legend = app.Window->Legend->AutomationTwin;
    ComPtr<IMapLegendItem> item;
    for (auto _ : State)
        for (qint32 i = 0; i < LegendBenchLayers; ++i) {
            legend->getItemByIndex(i, item);
            benchmark::DoNotOptimize(item.get());
        }
    State.SetItemsProcessed(State.iterations() * LegendBenchLayers);
}
BENCHMARK(BM_LegendWalkInProcess);

// The walk over the bus: each iteration is one walk of 1,000 blocking calls (BenchBusCalls.h).
void BM_LegendWalkOverTheBus(benchmark::State &State)
{
    if (!HaveBenchSessionBus(State))
        return;
    TLegendApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    TBusBridge *bridge = StartBenchBridge(State, ComPtr<IUnknown>(static_cast<IDispatch *>(app.Bench.Automation.get())));
    if (!bridge)
        return;
    const QString path = bridge->PathOf(
        ComPtr<IUnknown>(static_cast<IDispatch *>(app.Window->Legend->AutomationTwin.get())), QStringLiteral(":bench"));
    const QString service = BenchBusService();
    const QString connection = QStringLiteral("bench-legend-walk");
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    int index = 0;
    TimeBusCallBatches(State, client, LegendBenchLayers, [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("Mirel.IMapLegend"),
                                                           QStringLiteral("getItemByIndex"));
        call << qint32(index++ % LegendBenchLayers);
        return call;
    });
    QDBusConnection::disconnectFromBus(connection);
    StopAutomationBridge();
}
BENCHMARK(BM_LegendWalkOverTheBus)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LayerDescriptionInProcess(benchmark::State &State)
{
    TLegendApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    const ComPtr<IMapLegendItem> layer = app.Window->Legend->GetItemByIndex(LegendBenchLayers / 2)->AutomationTwin;
    QString text;
    for (auto _ : State) {
        layer->get_Description(text);
        benchmark::DoNotOptimize(text.size());
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_LayerDescriptionInProcess);

// A table transfer of 10,000 integer values with their descriptions and colours; the new transfer is deleted again
// outside the timing.
void BM_CreateTableTransfer10000(benchmark::State &State)
{
    TBenchApplication bench;
    bench.Start();
    bench.Idle(3);
    TMirel32_ &app = *bench.App;
    ComPtr<IMRColorTransfers> list;
    bench.Automation->get_colorTransfers(list);
    if (!list) {
        State.SkipWithError("no colour transfer list");
        return;
    }
    constexpr qint32 count = 10000;
    OleVariant values = OleVariant::CreateArray(0, count - 1, varInteger);
    OleVariant descriptions = OleVariant::CreateArray(0, count - 1, varOleStr);
    OleVariant colors = OleVariant::CreateArray(0, count - 1, varInteger);
    for (qint32 i = 0; i < count; ++i) {
        values.PutElement(i, OleVariant::FromI4(i));
        descriptions.PutElement(i, OleVariant::FromString(QStringLiteral("value %1").arg(i)));
        colors.PutElement(i, OleVariant::FromI4(i * 97 % 0xFFFFFF));
    }
    app.ColorTransfers->OnDelete = nullptr;
    for (auto _ : State) {
        ComPtr<IMRColorTransferItem> item;
        HRESULT result = -1;
        list->createTableTransfer(QStringLiteral("bench"), QString(), values, descriptions, colors, 0, item, result);
        if (result != 0) {
            State.SkipWithError("createTableTransfer failed");
            break;
        }
        State.PauseTiming();
        app.ColorTransfers->Delete(app.ColorTransfers->IndexOfName(QStringLiteral("bench")));
        State.ResumeTiming();
    }
    State.counters["values"] = count;
}
BENCHMARK(BM_CreateTableTransfer10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
