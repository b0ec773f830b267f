// Map drawing: full-extent redraws of a generated 100,000-feature layer (areas, lines, points) into a 1024 x 768
// bitmap, cold (new reader and cache) and warm, of a 20,000 x 20,000 GeoTIFF with overviews, and of 100,000 areas
// in the window's system beside the same areas in WGS 84.
#include "outside/uMRCSManager.h"
#include "outside/uMRTransformation.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMapDraw.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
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
            layer->CreateFeature(&f);
        }
        ds->CommitTransaction();
    }
    GDALClose(ds);
    return path;
}

class TBenchSource : public TComObject, public IMRFeatureSource {
public:
    explicit TBenchSource(QString layer) : FLayer(std::move(layer)) {}
    ComPtr<IMRFeatureReader> openReader(qint32) override
    {
        TSourceTable t;
        t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), VectorData());
        t.LayerName = FLayer;
        return ComPtr<IMRFeatureReader>(MakeCom<TOgrFeatureReader>(t));
    }
    QString FLayer;
};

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
    e.Source = ComPtr<IMRFeatureSource>(MakeCom<TBenchSource>(layers[state.range(0)]));
    e.Color = 0x0000FF;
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
            ds->GetRasterBand(b)->RasterIO(GF_Write, 0, y, 20000, rows, row.data(), 20000, rows, GDT_Byte, 0, 0);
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

// 100,000 areas (8 m squares on a 10 m grid about Prague) written twice: in the window's system 1001 and, their
// corners transformed, in WGS 84.
QString SystemAreas(bool wgs84)
{
    static QString paths[2];
    if (!paths[wgs84].isEmpty())
        return paths[wgs84];
    InitGdal();
    TMRCSManager cs;
    TCoordSysDef krovak, wgs;
    cs.FindSystem(1001, krovak);
    cs.FindSystem(2001, wgs);
    const TCoordTransform toWgs(krovak, wgs);
    paths[wgs84] = Dir().filePath(wgs84 ? "areas84.gpkg" : "areas1001.gpkg");
    auto *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset *ds = driver->Create(paths[wgs84].toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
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
        layer->CreateFeature(&f);
    }
    ds->CommitTransaction();
    GDALClose(ds);
    return paths[wgs84];
}

class TFileSource : public TComObject, public IMRFeatureSource {
public:
    explicit TFileSource(QString path) : FPath(std::move(path)) {}
    ComPtr<IMRFeatureReader> openReader(qint32) override
    {
        TSourceTable t;
        t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), FPath);
        t.LayerName = QStringLiteral("areas");
        return ComPtr<IMRFeatureReader>(MakeCom<TOgrFeatureReader>(t));
    }
    QString FPath;
};

// The 100,000 areas drawn whole into a 1024 x 768 window of system 1001: Arg 0 from the file in 1001, Arg 1 from
// the file in WGS 84 (transformed on the drawing thread).
void BM_AreasOfAnotherSystem(benchmark::State &state)
{
    const bool wgs84 = state.range(0) == 1;
    TEntrySnapshot e;
    e.Kind = VIEWKIND_VECTOR;
    e.Source = ComPtr<IMRFeatureSource>(MakeCom<TFileSource>(SystemAreas(wgs84)));
    e.Color = 0x0000FF;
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
