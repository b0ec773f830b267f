// The map control's frames at scale, each figure beside the goal it is held to (the goals compare a build with the
// one before the work on them, run in the same session):
// - one drawing thread: the full extent of 100,000 areas (GeoPackage, shapefile) and a view of 1 % of them panned
//   back and forth;
// - 10,000, 100,000 and 1,000,000 areas at full extent on all drawing threads, with the process's peak memory;
// - a 20,000 x 20,000 bitmap of the 100,000 areas on one thread and in bands on all, with the peak memory.
// The areas (8 m squares on a 10 m grid about Prague, in system 1001) are written once into bench-cache/ beside
// the build's bin/ folder and read from there by later runs.
#include "outside/uMRCSManager.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMapDraw.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

namespace {

// The folder the generated data stay in between runs.
QString CacheDir()
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bench-cache"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

// count areas on a grid of round(sqrt(count)) columns; the side of the grid in metres in side.
QString Areas(int count, bool shapefile, double &side)
{
    const int columns = int(std::lround(std::sqrt(double(count))));
    side = (columns + 1) * 10.0;
    const QString name = QStringLiteral("areas%1").arg(count);
    const QString folder = shapefile ? CacheDir() + QStringLiteral("/") + name + QStringLiteral("_shp") : CacheDir();
    const QString path = folder + QStringLiteral("/") + name + (shapefile ? QStringLiteral(".shp") : QStringLiteral(".gpkg"));
    if (QFileInfo::exists(path))
        return path;
    InitGdal();
    // Written under another name first: a run stopped half way leaves nothing that looks finished.
    const QString part = shapefile ? folder + QStringLiteral(".part") : path + QStringLiteral(".part");
    if (shapefile) {
        QDir(part).removeRecursively();
        QDir().mkpath(part);
    } else {
        QFile::remove(part);
    }
    const QString target = shapefile ? part + QStringLiteral("/") + name + QStringLiteral(".shp") : part;
    auto *driver = GetGDALDriverManager()->GetDriverByName(shapefile ? "ESRI Shapefile" : "GPKG");
    GDALDataset *ds = driver->Create(target.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer(shapefile ? name.toUtf8().constData() : "areas", nullptr, wkbPolygon, nullptr);
    ds->StartTransaction();
    for (int i = 0; i < count; ++i) {
        const double h = 740000 + (i % columns) * 10.0, v = 1040000 + (i / columns) * 10.0;
        OGRLinearRing ring;
        ring.addPoint(h, v), ring.addPoint(h + 8, v), ring.addPoint(h + 8, v + 8), ring.addPoint(h, v + 8);
        ring.addPoint(h, v);
        OGRPolygon poly;
        poly.addRing(&ring);
        OGRFeature f(layer->GetLayerDefn());
        f.SetGeometry(&poly);
        layer->CreateFeature(&f);
    }
    ds->CommitTransaction();
    GDALClose(ds);
    if (shapefile)
        QDir().rename(part, folder);
    else
        QFile::rename(part, path);
    return path;
}

// Peak resident memory of the process since the last reset, in MB.
double PeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024.0;
    return 0;
}
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A map control of 1024 x 768 pixels in system 1001 showing the areas of a file.
struct TFrameControl {
    explicit TFrameControl(const QString &path)
    {
        RegisterOutsideDrawServers();
        Cs = ComPtr<TMRCSManager>(new TMRCSManager);
        Ctr.resize(1024, 768);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_CSMGR, OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMRCSManager *>(Cs.get()))));
        C->SetCSCode(OleVariant(1001));
        C->SetProperty(MIRDISPID_FITVISIBLE, OleVariant(1));
        C->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
        const ComPtr<IViewColl> coll = C->SubObject("ViewColl").query<IViewColl>();
        TSourceTable t;
        t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
        t.LayerName = path.endsWith(QLatin1String(".shp")) ? QFileInfo(path).completeBaseName() : QStringLiteral("areas");
        auto e = CoViewEntry::Create();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(MakeFeatureSource({{0, t}}))));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(qint32(0x0000FF)));
        e->setProperty("CSID", OleVariant(1001));
        coll->Add(-1, e);
    }
    void Draw()
    {
        C->Redraw(1);
        while (Ctr.Drawing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    qint64 Coloured() const
    {
        const QImage image = Ctr.Bitmap();
        qint64 n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                n += (line[x] & 0xFFFFFF) != 0xFFFFFF;
        }
        return n;
    }
    ComPtr<TMRCSManager> Cs;
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
};

// One drawing thread, 100,000 areas: Arg 0 full extent of the GeoPackage, 1 of the shapefile; 2 a view of 1 % of
// the GeoPackage panned by a fifth of it before each frame, 3 the same of the shapefile.
void BM_OneCoreFrame(benchmark::State &state)
{
    const int kind = int(state.range(0));
    double side = 0;
    TFrameControl b(Areas(100000, kind % 2 == 1, side));
    b.Ctr.SetBackColor(0xFFFFFF);
    b.Ctr.SetDrawThreads(1);
    const bool zoomed = kind >= 2;
    const double size = zoomed ? side / 10 : side, vc = 1040000 + side / 2, hc = 740000 + side / 2;
    b.C->SetExtent(vc - size / 2, hc - size / 2, size, size, 0);
    for (int i = 0; i < 3; ++i)
        b.Draw(); // opens the data (and indexes the shapefile)
    int step = 0;
    const std::clock_t cpu = std::clock();
    for (auto _ : state) {
        if (zoomed) {
            const double shift = (step++ % 2 == 0 ? 1 : -1) * size / 5;
            b.C->Center(0, vc + shift, hc + shift);
        }
        b.Draw();
    }
    state.counters["cpu_ms_per_frame"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC /
                                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["coloured_pixels"] = double(b.Coloured());
    const char *labels[] = {"full extent, GeoPackage", "full extent, shapefile", "1 % panned, GeoPackage",
                            "1 % panned, shapefile"};
    state.SetLabel(std::string(labels[kind]) + "; goal: <= 0.65x the base build's time");
}
BENCHMARK(BM_OneCoreFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Arg areas at full extent on all drawing threads.
void BM_AreasAtScale(benchmark::State &state)
{
    const int count = int(state.range(0));
    double side = 0;
    TFrameControl b(Areas(count, false, side));
    b.Ctr.SetBackColor(0xFFFFFF);
    b.Ctr.SetDrawThreads(0);
    b.C->SetExtent(1040000, 740000, side, side, 0);
    b.Draw();
    ResetPeak();
    const std::clock_t cpu = std::clock();
    for (auto _ : state)
        b.Draw();
    state.counters["cpu_ms_per_frame"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC /
                                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["peak_MB"] = PeakMb();
    state.counters["threads"] = b.Ctr.DrawThreads();
    state.counters["coloured_pixels"] = double(b.Coloured());
    state.SetLabel(count == 1000000 ? "goal: <= 11x the 100,000; <= 0.7x the base build's time"
                                    : "goal: linear in the areas (10,000 to 1,000,000)");
}
BENCHMARK(BM_AreasAtScale)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// A 20,000 x 20,000 bitmap of the 100,000 areas: Arg 1 on one thread, 0 on all (in bands).
void BM_LargeBitmap(benchmark::State &state)
{
    const qint32 threads = qint32(state.range(0));
    double side = 0;
    TFrameControl b(Areas(100000, false, side));
    b.Ctr.SetBackColor(0xFFFFFF);
    b.Ctr.SetDrawThreads(threads);
    b.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(20000));
    b.C->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(20000));
    b.C->SetExtent(1040000 + side / 2 - 50, 740000 + side / 2 - 50, 100, 100, 0); // the bitmap holds them all
    ResetPeak();
    for (auto _ : state)
        b.Draw();
    state.counters["peak_MB"] = PeakMb();
    state.counters["threads"] = b.Ctr.DrawThreads();
    state.SetLabel(threads == 1 ? "one thread"
                                : "in bands; goal: peak memory and time no more than one thread's");
}
BENCHMARK(BM_LargeBitmap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
