// Map drawing: full-extent redraws of a generated 100,000-feature layer (areas, lines, points) into a 1024 x 768
// bitmap, cold (new reader and cache) and warm, of a 20,000 x 20,000 GeoTIFF with overviews, and of 100,000 areas
// in the window's system beside the same areas in WGS 84.
// Through the map control (redraw to the finished frame): the 100,000 areas at full extent on one drawing thread
// and on all (in the window's system and in WGS 84), a view of 1 % of them after a pan (GeoPackage and shapefile,
// and the WGS 84 GeoPackage in a window of system 1001); the time the snapshot of a ten-layer window takes on the GUI thread; and the idle passes a second of
// mirel32 after its start with no input.
#include "BenchApplication.h"
#include "BenchMapControl.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "legend/uMapLegend.h"
#include "project/uMRProject.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransformation.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMapDraw.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "support/DataFixtures.h"
#include "sample/ProjectFixture.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A GeoPackage with the layers "areas", "lines" and "points", 100,000 features each on a 316 x 317 grid.
QString VectorData()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    InitGdal();
    path = Dir().filePath("bench.gpkg");
    auto *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    const OGRwkbGeometryType types[] = {wkbPolygon, wkbLineString, wkbPoint};
    const char *names[] = {"areas", "lines", "points"};
    for (int k = 0; k < 3; ++k) {
        OGRLayer *layer = ds->CreateLayer(names[k], nullptr, types[k], nullptr);
        ds->StartTransaction();
        for (int i = 0; i < 100000; ++i) {
            const double h = (i % 316) * 10.0, v = (i / 316) * 10.0;
            OGRFeature f(layer->GetLayerDefn());
            if (k == 0) {
                OGRPolygon poly;
                OGRLinearRing ring;
                ring.addPoint(h, v), ring.addPoint(h + 8, v), ring.addPoint(h + 8, v + 8), ring.addPoint(h, v + 8);
                ring.addPoint(h, v);
                poly.addRing(&ring);
                f.SetGeometry(&poly);
            } else if (k == 1) {
                OGRLineString line;
                line.addPoint(h, v), line.addPoint(h + 4, v + 8), line.addPoint(h + 8, v);
                f.SetGeometry(&line);
            } else {
                OGRPoint p(h + 4, v + 4);
                f.SetGeometry(&p);
            }
            if (layer->CreateFeature(&f) != OGRERR_NONE) {
                GDALClose(ds);
                throw std::runtime_error("the benchmark features cannot be written");
            }
        }
        ds->CommitTransaction();
    }
    GDALClose(ds);
    return path;
}

// The readers of a connected database over one table of a file, as the data manager gives them.
ComPtr<IMRFeatureSource> FileSource(const QString &path, const QString &layer)
{
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
    t.LayerName = layer;
    return MakeFeatureSource({{0, t}});
}

TViewGeometry FullView(double size)
{
    TViewGeometry v;
    v.Width = 1024;
    v.Height = 768;
    v.SetExtent(0, 0, size, size, true);
    return v;
}

long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void BM_Vector(benchmark::State &state)
{
    const char *layers[] = {"areas", "lines", "points"};
    TEntrySnapshot e;
    e.Kind = VIEWKIND_VECTOR;
    e.Source = FileSource(VectorData(), QString::fromLatin1(layers[state.range(0)]));
    e.Color.Mode = smConstant;
    e.Color.Color = 0x0000FF;
    VectorData();
    const TViewGeometry view = FullView(3170);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        DrawEntries(image, view, {e}, [] { return false; });
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["RSS_MB"] = RssKb() / 1024.0;
    state.SetLabel(layers[state.range(0)]);
}
BENCHMARK(BM_Vector)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

QString RasterData()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    GDALAllRegister();
    path = Dir().filePath("big.tif");
    auto *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=YES", nullptr};
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 20000, 20000, 3, GDT_Byte, const_cast<char **>(options));
    double gt[6] = {0, 1, 0, 20000, 0, -1};
    ds->SetGeoTransform(gt);
    std::vector<GByte> row(size_t(20000) * 256);
    for (int b = 1; b <= 3; ++b)
        for (int y = 0; y < 20000; y += 256) {
            const int rows = std::min(256, 20000 - y);
            for (int r = 0; r < rows; ++r)
                for (int x = 0; x < 20000; ++x)
                    row[size_t(r) * 20000 + x] = GByte((x / 97 + (y + r) / 89) * (b * 37));
            if (ds->GetRasterBand(b)->RasterIO(GF_Write, 0, y, 20000, rows, row.data(), 20000, rows, GDT_Byte, 0, 0)
                != CE_None) {
                GDALClose(ds);
                throw std::runtime_error("the benchmark raster cannot be written");
            }
        }
    const int levels[] = {2, 4, 8, 16, 32, 64};
    ds->BuildOverviews("AVERAGE", 6, levels, 0, nullptr, nullptr, nullptr);
    GDALClose(ds);
    return path;
}

void BM_Raster(benchmark::State &state)
{
    TEntrySnapshot e;
    e.Kind = VIEWKIND_RASTER;
    e.RasterPath = RasterData();
    const bool cold = state.range(0) == 0;
    const TViewGeometry view = FullView(20000);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            TRasterCache::Instance().Clear();
            state.ResumeTiming();
        }
        image.fill(Qt::white);
        DrawEntries(image, view, {e}, [] { return false; });
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["RSS_MB"] = RssKb() / 1024.0;
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_Raster)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 areas (8 m squares on a 10 m grid about Prague) written three times: in the window's system 1001 as a
// GeoPackage and as a shapefile (without a spatial index), and, their corners transformed, in WGS 84.
QString SystemAreas(bool wgs84, bool shapefile = false)
{
    static QString paths[3];
    const int which = shapefile ? 2 : wgs84;
    if (!paths[which].isEmpty())
        return paths[which];
    InitGdal();
    TMRCSManager cs;
    TCoordSysDef krovak, wgs;
    cs.FindSystem(1001, krovak);
    cs.FindSystem(2001, wgs);
    const TCoordTransform toWgs(krovak, wgs);
    if (shapefile)
        QDir().mkpath(Dir().filePath("shp"));
    paths[which] = Dir().filePath(shapefile ? "shp/areas.shp" : wgs84 ? "areas84.gpkg" : "areas1001.gpkg");
    auto *driver = GetGDALDriverManager()->GetDriverByName(shapefile ? "ESRI Shapefile" : "GPKG");
    GDALDataset *ds = driver->Create(paths[which].toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("areas", nullptr, wkbPolygon, nullptr);
    ds->StartTransaction();
    for (int i = 0; i < 100000; ++i) {
        const double h = 740000 + (i % 316) * 10.0, v = 1040000 + (i / 316) * 10.0;
        double hs[5] = {h, h + 8, h + 8, h, h}, vs[5] = {v, v, v + 8, v + 8, v};
        if (wgs84)
            toWgs.Transform(hs, vs, 5);
        OGRLinearRing ring;
        for (int k = 0; k < 5; ++k)
            ring.addPoint(hs[k], vs[k]);
        OGRPolygon poly;
        poly.addRing(&ring);
        OGRFeature f(layer->GetLayerDefn());
        f.SetGeometry(&poly);
        if (layer->CreateFeature(&f) != OGRERR_NONE) {
            GDALClose(ds);
            throw std::runtime_error("the benchmark areas cannot be written");
        }
    }
    ds->CommitTransaction();
    GDALClose(ds);
    return paths[which];
}

// The 100,000 areas drawn whole into a 1024 x 768 window of system 1001: Arg 0 from the file in 1001, Arg 1 from
// the file in WGS 84 (transformed on the drawing thread).
void BM_AreasOfAnotherSystem(benchmark::State &state)
{
    const bool wgs84 = state.range(0) == 1;
    TEntrySnapshot e;
    e.Kind = VIEWKIND_VECTOR;
    e.Source = FileSource(SystemAreas(wgs84), QStringLiteral("areas"));
    e.Color.Mode = smConstant;
    e.Color.Color = 0x0000FF;
    if (wgs84) {
        TMRCSManager cs;
        TCoordSysDef krovak, wgs;
        cs.FindSystem(1001, krovak);
        cs.FindSystem(2001, wgs);
        e.Transformation.Transform = TCoordTransform(wgs, krovak);
    }
    TViewGeometry view;
    view.Width = 1024;
    view.Height = 768;
    view.CoordOri = 6;
    view.CSCode = 1001;
    view.SetExtent(1040000, 740000, 3170, 3170, true);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    DrawEntries(image, view, {e}, [] { return false; }); // the thread's projection context and the file's pages
    for (auto _ : state) {
        image.fill(Qt::white);
        DrawEntries(image, view, {e}, [] { return false; });
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(wgs84 ? "WGS 84 in 1001" : "1001 in 1001");
}
BENCHMARK(BM_AreasOfAnotherSystem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------------------------
// Through the map control

using bench::TBenchControl;

// (a) The 100,000 areas at full extent, redrawn through the control: Arg 1 on one drawing thread, 0 on all; the
// second Arg 0 the areas in the window's system 1001, 1 in WGS 84 (transformed on the drawing threads).
void BM_ControlFullExtent(benchmark::State &state)
{
    const qint32 threads = qint32(state.range(0));
    const bool wgs84 = state.range(1) == 1;
    TBenchControl b(SystemAreas(wgs84), wgs84 ? 2001 : 1001);
    b.Ctr.SetDrawThreads(threads);
    b.C->SetExtent(1040000, 740000, 3170, 3170, 0);
    // Opens the data, and gives every drawing thread its projection context and transformation.
    for (int i = 0; i < 3; ++i)
        b.Draw();
    // The processor time of the whole process (every drawing thread) a frame takes: on a busy machine, where the
    // threads wait for cores, what the frames cost apart from the waiting.
    const std::clock_t cpu = std::clock();
    for (auto _ : state)
        b.Draw();
    state.counters["cpu_ms_per_frame"] =
        1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = b.Ctr.DrawThreads();
    state.counters["coloured_pixels"] = double(b.Coloured());
    state.SetLabel(std::string(threads == 1 ? "one thread" : "all threads") + (wgs84 ? ", WGS 84 in 1001" : ""));
}
BENCHMARK(BM_ControlFullExtent)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// (b), (c) A view of 1 % of the areas (317 x 317 m) panned by a fifth of the view before each redraw, back and
// forth: Arg 0 the GeoPackage, 1 the shapefile, 2 the WGS 84 GeoPackage shown in the window of system 1001.
void BM_ControlPannedZoomedView(benchmark::State &state)
{
    const int kind = int(state.range(0));
    TBenchControl b(kind == 1 ? SystemAreas(false, true) : SystemAreas(kind == 2), kind == 2 ? 2001 : 1001);
    const double size = 317, vc = 1040000 + 1585, hc = 740000 + 1580;
    b.C->SetExtent(vc - size / 2, hc - size / 2, size, size, 0);
    b.Draw(); // opens the data (and indexes the shapefile)
    qint64 coloured = b.Coloured();
    int step = 0;
    for (auto _ : state) {
        const double shift = (step++ % 2 == 0 ? 1 : -1) * size / 5;
        b.C->Center(0, vc + shift, hc + shift);
        b.Draw();
    }
    coloured = std::min(coloured, b.Coloured());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["coloured_pixels"] = double(coloured);
    const char *labels[] = {"GeoPackage", "shapefile", "WGS 84 GeoPackage in 1001"};
    state.SetLabel(labels[kind]);
}
BENCHMARK(BM_ControlPannedZoomedView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------------------------
// The application

// (d) A redraw of a map window with ten layers on the GUI thread, before the drawing threads take over. The sample
// project opened as the program opens it; its third window (of system 1001: the parcels in EPSG:5514 and in WGS 84,
// the raster in UTM) gets a shapefile folder, a GeoPackage, a GeoTIFF, a DXF and a GeoJSON file dropped into it
// (their default looks). Arg 1: the control's redraw (what a pan or a zoom runs) up to its BeforeDraw, raised when
// the drawing is handed to the pool; Arg 2: the entries' snapshot alone; Arg 3: the window's refresh (what a redraw
// from the menu, the legend or a property change runs: the application's actions and docks disabled, the status
// text, then the control's redraw) up to the same BeforeDraw.
void BM_RedrawStartOfATenLayerWindow(benchmark::State &state)
{
    const int what = int(state.range(0));
    TBenchApplication bench;
    TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")), 4, true);
    fixture.Build();
    const QString more = bench.Dir.filePath(QStringLiteral("more"));
    QDir().mkpath(more);
    TTestDataBuilder builder(more);
    TMirel32_ &app = bench.Start();
    bench.Main->show();
    bench.Idle(3);
    app.PostOpenProject(fixture.ProjectFile(), false);
    QCoreApplication::processEvents();
    bench.Idle(5);
    TMapWindow_ *window = app.MapWindows->FindByID(TProjectFixture::ThirdWindowID);
    if (!window) {
        state.SkipWithError("the sample project has no third window");
        return;
    }
    window->SetActive();
    bench.Idle(3);
    // Until the idle pass is done and the drawing has ended (a drawing of the ten layers can take seconds on a
    // loaded machine), at most a minute.
    const auto settle = [&] {
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < 200 || waited.elapsed() < 60000; ++i) {
            bool done = false;
            app.ApplicationIdle(done);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done && !window->GetForm()->MapControl->Drawing() && !window->Drawing)
                break;
        }
    };
    settle();
    app.DropFiles({builder.ShapeFolder(), builder.GeoPackage(), builder.GeoTiff(), builder.Dxf(), builder.GeoJson()});
    settle();
    window->FitAll();
    settle();
    TMapWindowF *form = window->GetForm();
    TMirOcxCtr *control = form->MapControl;
    const ComPtr<IMirOcxCtr> ocx = window->Ocx();
    std::chrono::steady_clock::time_point handedOver;
    const TDrawEvent previous = form->OnBeforeDraw;
    form->OnBeforeDraw = [&handedOver, previous](QObject *s, qint32 dc, qint32 x1, qint32 y1, qint32 x2, qint32 y2) {
        handedOver = std::chrono::steady_clock::now();
        if (previous)
            previous(s, dc, x1, y1, x2, y2);
    };
    const ComPtr<IViewColl> coll = ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    const ComPtr<IViewColl> coll2 = ocx->SubObject(QStringLiteral("DynaColl")).query<IViewColl>();
    const ComPtr<IMRCSManager> csm = ocx->SubObject(QStringLiteral("CSTools")).query<IMRCSManager>();
    const qint32 cs = ocx->CSCode().AsInteger();
    qint64 snapshots = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        handedOver = start;
        if (what == 3) {
            if (window->Drawing) {
                state.SkipWithError("the window is still drawing before its refresh");
                break;
            }
            window->Refresh();
            if (handedOver == start) {
                state.SkipWithError("the window's refresh did not start a drawing");
                break;
            }
        } else if (what == 1) {
            ocx->Redraw(1);
            while (control->Drawing())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            const TEntrySnapshots s = CollectDrawingSnapshots(coll.get(), coll2.get(), ocx->Scale(), control->RelScale,
                                                              {}, cs, csm.get());
            handedOver = std::chrono::steady_clock::now();
            snapshots = s.size();
        }
        state.SetIterationTime(std::chrono::duration<double>(handedOver - start).count());
        if (what != 2)
            settle();
    }
    form->OnBeforeDraw = previous;
    state.counters["layers"] = window->Legend->Count();
    state.counters["entries"] = coll->Count();
    state.counters["active"] = app.ActiveMapWindow() == window;
    if (what == 2)
        state.counters["snapshots"] = double(snapshots);
    const char *labels[] = {"", "control redraw to the drawing's start", "snapshot",
                            "window refresh to the drawing's start"};
    state.SetLabel(labels[what]);
    app.Project->SetChanged(false);
}
BENCHMARK(BM_RedrawStartOfATenLayerWindow)
    ->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// (e) Idle passes a second of mirel32 after its start (the standard project, the main form shown, its first idle
// pass run) with no input: the times its event loop waits, each of which runs an idle pass.
void BM_IdlePassesAfterStart(benchmark::State &state)
{
    TBenchApplication bench;
    TMirel32_ &app = bench.Start();
    bench.Main->show();
    bench.Idle(3);
    QCoreApplication::processEvents();
    double perSecond = 0, passesPerSecond = 0;
    for (auto _ : state) {
        qint64 passes = 0;
        const qint64 idleBefore = app.IdlePassCount;
        const QMetaObject::Connection counting = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&passes] { ++passes; });
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        const auto start = std::chrono::steady_clock::now();
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QObject::disconnect(counting);
        perSecond = passes / seconds;
        passesPerSecond = double(app.IdlePassCount - idleBefore) / seconds;
    }
    state.counters["waits/s"] = perSecond;
    state.counters["idle_passes/s"] = passesPerSecond;
    benchmark::DoNotOptimize(&app);
}
BENCHMARK(BM_IdlePassesAfterStart)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
