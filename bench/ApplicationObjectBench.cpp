// The application automation object and the map images: the caption read in the process and through the bus, the
// carto connector's 1000 x 1000 drawing published as a BMP file and the atlas's 1920 x 1080 x 32 drawing into a
// client's block, each beside the map drawing alone (its own share). The bus benchmark needs a session bus from the
// start (run it under dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
#include "BenchBusCalls.h"
#include "app/uApplicationObjects.h"
#include "automation/uBusBridge.h"
#include "automation/uMRCartoConnector.h"
#include "automation/uMirelAtlas.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "platform/uSharedMemory.h"
#include "project/uMRProject.h"
#include "support/ProjectFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// An application with a map window showing the project builder's areas, roads, raster and block.
class TMapApplication {
public:
    TMapApplication()
    {
        TProjectFixture fixture(Bench.Dir.filePath(QStringLiteral("project")), 4, true);
        fixture.Build();
        TMirel32_ &app = Bench.Start();
        Bench.Idle(3);
        AppObject = &app;
        if (app.MapWindows->Count() == 0)
            app.MapWindows->Add(0);
        Window = app.ActiveMapWindow();
        if (!Window)
            return;
        app.DropFiles({fixture.ShapeFolder(), fixture.GeoPackage(), fixture.Raster(), fixture.Block()});
        Window->FitAll();
    }
    ~TMapApplication()
    {
        AppObject = nullptr;
        if (Bench.App && Bench.App->Project)
            Bench.App->Project->SetChanged(false);
    }
    TBenchApplication Bench;
    TMapWindow_ *Window = nullptr;
};

void BM_CaptionInProcess(benchmark::State &State)
{
    TBenchApplication bench;
    bench.Start();
    QString caption;
    for (auto _ : State) {
        bench.Automation->get_caption(caption);
        benchmark::DoNotOptimize(caption);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CaptionInProcess);

// The application's caption read over the bus, in batches of 100 calls (BenchBusCalls.h).
void BM_CaptionOverTheBus(benchmark::State &State)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        State.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    TBenchApplication bench;
    bench.Start();
    StartAutomationBridge(ComPtr<IUnknown>(static_cast<IDispatch *>(bench.Automation.get())),
                          [](const QString &) { return ComPtr<IUnknown>(); });
    if (!AutomationBridge()) {
        State.SkipWithError("the bridge did not start");
        return;
    }
    TimeBusCalls(State, QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IWindow"), QStringLiteral("caption"));
    StopAutomationBridge();
}
BENCHMARK(BM_CaptionOverTheBus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Arg 0: the connector's drawMapWindowContent (drawing, BMP file, block); 1: DrawToDC2 alone into the bitmap.
void BM_CartoDrawMapWindowContent1000(benchmark::State &State)
{
    TMapApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    const std::unique_ptr<TViewPort_> view(app.Window->GetCurrentViewPort());
    ComPtr<TMRCartoConnector> connector(new TMRCartoConnector);
    for (auto _ : State) {
        if (State.range(0) == 0) {
            quint32 size = 0;
            HRESULT ret = 0;
            connector->drawMapWindowContent(0, -1, view->HMin, view->VMin, view->HSize, view->VSize, 0, 1000, 1000,
                                            96, size, ret);
            if (ret != 0) {
                State.SkipWithError("the connector failed");
                break;
            }
        } else {
            QImage bitmap(1000, 1000, QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            QPainter painter(&bitmap);
            benchmark::DoNotOptimize(app.Window->DrawToDC2(0, &painter, bitmap.size(), view->HMin, view->VMin,
                                                           view->HSize, view->VSize, 0, 0, 1000, 1000, 0, 96, 96));
        }
    }
    State.SetLabel(State.range(0) == 0 ? "connector" : "drawing alone");
    State.counters["layers"] = app.Window->Legend->Count();
}
BENCHMARK(BM_CartoDrawMapWindowContent1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the atlas's drawActiveMWToDIBits into the client's block; 1: DrawToExtDC alone into an image.
void BM_AtlasDrawActiveMWToDIBits1920x1080(benchmark::State &State)
{
    TMapApplication app;
    if (!app.Window) {
        State.SkipWithError("no map window");
        return;
    }
    const std::unique_ptr<TViewPort_> view(app.Window->GetCurrentViewPort());
    const double v = view->VMin + view->VSize / 2, h = view->HMin + view->HSize / 2;
    TSharedMemory block;
    if (!block.CreateOrOpen(ATLAS_BLOCK_NAME, 44 + 1920 * 1080 * 4)) {
        State.SkipWithError("no block");
        return;
    }
    block.WriteBytes(0, TAtlasHeader::Make(1920, -1080, 32));
    ComPtr<TMirelAtlas> atlas(new TMirelAtlas);
    for (auto _ : State) {
        if (State.range(0) == 0) {
            HRESULT ret = 0;
            atlas->drawActiveMWToDIBits(0, v, h, 0, 0, 0, 1920, 1080, ret);
            if (ret != 0) {
                State.SkipWithError("the atlas failed");
                break;
            }
        } else {
            QImage image(1920, 1080, QImage::Format_RGB32);
            QPainter painter(&image);
            app.Window->DrawToExtDC(0, 1, &painter, v, h, app.Window->Scale(), 0, 0, 1920, 1080, 1920, -1080);
        }
    }
    State.SetLabel(State.range(0) == 0 ? "atlas" : "drawing alone");
}
BENCHMARK(BM_AtlasDrawActiveMWToDIBits1920x1080)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
