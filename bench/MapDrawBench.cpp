// Map drawing: full-extent redraws of a generated 100,000-feature layer (areas, lines, points) into a 1024 x 768
// bitmap, cold (new reader and cache) and warm, and of a 20,000 x 20,000 GeoTIFF with overviews.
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
