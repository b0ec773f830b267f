// Opening a project with real data through the application object: milliseconds from the start of the open to the
// first drawn frame of every map window, with the shapefile grown to 100,000 areas. The layers are the ones the
// project file stores (nothing is added inside the measured time); "first_window_layers" counts them.
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uMRProject.h"
#include "sample/ProjectFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kAreas = 100000;

// Lets the windows draw until every one has a finished frame (at most a minute).
bool WaitForFrames(TMirel32_ &app)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        bool done = true;
        app.ApplicationIdle(done);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bool drawn = app.MapWindows->Count() > 0;
        for (int i = 0; i < app.MapWindows->Count(); ++i) {
            TMapWindowF *form = app.MapWindows->Items(i)->GetForm();
            TMirOcxCtr *control = form ? form->MapControl : nullptr;
            drawn = drawn && control && !control->Drawing() && !control->Bitmap().isNull();
        }
        if (drawn)
            return true;
    }
    return false;
}

void BM_OpenProjectToFirstFrames(benchmark::State &state)
{
    TBenchApplication bench;
    TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")), kAreas);
    fixture.Build();
    TMirel32_ *app = &bench.Start();
    bool done = false;
    app->ApplicationIdle(done);
    double openMs = 0, framesMs = 0;
    int layers = 0;
    bool drawn = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // As the program opens a file: a posted request that the idle passes complete.
        app->PostOpenProject(fixture.ProjectFile(), false);
        QCoreApplication::processEvents();
        for (int pass = 0; pass < 3; ++pass) {
            bool idleDone = false;
            app->ApplicationIdle(idleDone);
            if (idleDone)
                break;
        }
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        drawn = WaitForFrames(*app);
        framesMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (TMapWindow_ *first = app->MapWindows->FindByID(TProjectFixture::FirstWindowID))
            layers = first->Legend->Count();
        state.PauseTiming();
        state.counters["windows"] = app->MapWindows->Count();
        state.counters["sources"] = app->DataCollection() ? app->DataCollection()->count() : 0;
        app->Project->SetChanged(false);
        app->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed windows' forms
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openMs;
    state.counters["first_frames_ms"] = framesMs;
    state.counters["first_window_layers"] = layers;
    state.counters["drawn"] = drawn ? 1 : 0;
}

BENCHMARK(BM_OpenProjectToFirstFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
