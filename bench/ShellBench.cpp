// The shell and the cadastral connector: the shell's window count read in the process and through the bus (calls
// per second), and selecting parcels by 1,000 lines of cadastral identifiers over a parcel block of 10,000 parcels
// through the editing server (ms per selection). The bus benchmark needs a session bus from the start (run it under
// dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
#include "BenchBusCalls.h"
#include "app/uApplicationObjects.h"
#include "app/uMirel32.h"
#include "automation/uBusBridge.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMRShell.h"
#include "automation/uMirelPellin.h"
#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirelBlock.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A started application with two map windows, reached by the shell.
class TShellBenchApplication {
public:
    TShellBenchApplication()
    {
        Bench.Start();
        Bench.Idle(3);
        Bench.App->Options->Common()->SetMapWindowCloseQuery(false);
        while (Bench.App->MapWindows->Count() < 2)
            Bench.App->MapWindows->Add(0);
        AppObject = Bench.App.get();
        Shell = ComPtr<TMRShell>(new TMRShell);
    }
    ~TShellBenchApplication()
    {
        Shell = nullptr;
        AppObject = nullptr;
    }
    TBenchApplication Bench;
    ComPtr<TMRShell> Shell;
};

void BM_ShellWindowCountInProcess(benchmark::State &State)
{
    TShellBenchApplication app;
    qint32 count = 0;
    HRESULT result = 0;
    for (auto _ : State) {
        app.Shell->mapWindows_count(count, result);
        benchmark::DoNotOptimize(count);
    }
    if (count != 2)
        State.SkipWithError("the shell did not count the windows");
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ShellWindowCountInProcess);

// The same over the bus, in batches of 100 blocking calls (BenchBusCalls.h).
void BM_ShellWindowCountOverTheBus(benchmark::State &State)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        State.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    TShellBenchApplication app;
    TimeObjectBusCalls(State, ComPtr<IUnknown>(static_cast<IDispatch *>(app.Bench.Automation.get())),
                       ComPtr<IUnknown>(static_cast<IMRShell *>(app.Shell.get())), QStringLiteral("Mirel.IMRShell"),
                       QStringLiteral("mapWindows_count"));
}
BENCHMARK(BM_ShellWindowCountOverTheBus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// selectParcels of kind 0 with 1,000 lines (every tenth parcel) over a "c_parc" block of 10,000 parcels.
void BM_SelectParcels1000Over10000(benchmark::State &State)
{
    TShellBenchApplication app;
    TMirel32_ &application = *app.Bench.App;
    const QString folder = app.Bench.Dir.filePath(QStringLiteral("c_parc.blk"));
    CreateMirelBlock(folder, {1001, QStringLiteral("c_parc")});
    const QString table = CreateBlockTable(
        folder, 'P', 3, {{QStringLiteral("parc_c"), DBTYPE_STR, 20}, {QStringLiteral("katuz"), DBTYPE_NUMERIC, 0}});
    QList<TBlockFeature> parcels;
    for (int i = 0; i < 10000; ++i) {
        TBlockFeature f;
        const double x = (i % 100) * 20, y = (i / 100) * 20;
        f.Wkt = QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))").arg(x).arg(y).arg(x + 10).arg(y + 10);
        f.Values[QStringLiteral("parc_c")] = QStringLiteral("%1/%2").arg(i / 10).arg(i % 10);
        f.Values[QStringLiteral("katuz")] = 800000 + i % 7;
        parcels << f;
    }
    WriteBlockFeatures(folder, table, parcels);
    ComPtr<IMRDataItem> item;
    application.DataTree->Automation->addMirelBlock(folder, -1, item);
    const ComPtr<IMirelEditExec> server = CoMirelEditExec::Create();
    server->attach(ComPtr<IMirelKernel>(application.Kernel()));
    application.CreatePellinConnector();
    const ComPtr<IMirelPellin> connector = application.GetObjectByName(QStringLiteral("pellin")).query<IMirelPellin>();
    HRESULT result = -1;
    if (!item || !connector || FAILED(connector->initSession(0, result)) || result != 0) {
        State.SkipWithError("no parcel block or no session");
        return;
    }
    QStringList lines;
    for (int i = 0; i < 10000; i += 10)
        lines << QStringLiteral("%1\t%2/%3").arg(800000 + i % 7).arg(i / 10).arg(i % 10);
    const QString data = lines.join(QStringLiteral("\r\n"));
    qint32 count = 0;
    for (auto _ : State) {
        connector->selectParcels(0, 1, data, count, result);
        benchmark::DoNotOptimize(count);
    }
    if (count != 1000)
        State.SkipWithError("the selection does not hold the 1,000 parcels");
    connector->endSession();
}
BENCHMARK(BM_SelectParcels1000Over10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
