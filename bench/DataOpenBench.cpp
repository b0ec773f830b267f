// Data open time: a generated source of 100,000 areas connected as the data tree connects it, and every feature
// read once through the drawing reader. Reports the connect time (ms) and the features read per second.
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

constexpr int kFeatures = 100000;

// 100,000 small squares on a grid with a name, an area and a count.
void WriteAreas(const char *driver, const QString &path)
{
    InitGdal();
    GDALDriver *d = GetGDALDriverManager()->GetDriverByName(driver);
    // No raster size, no bands and an unknown pixel type make a dataset for vector layers only.
    GDALDataset *ds = d->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(5513);
    OGRLayer *layer = ds->CreateLayer("areas", &srs, wkbPolygon, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    name.SetWidth(20);
    OGRFieldDefn area("AREA", OFTReal);
    area.SetWidth(12);
    area.SetPrecision(3);
    OGRFieldDefn count("CNT", OFTInteger);
    count.SetWidth(9);
    (void)layer->CreateField(&name);
    (void)layer->CreateField(&area);
    (void)layer->CreateField(&count);
    (void)ds->StartTransaction();
    for (int i = 0; i < kFeatures; ++i) {
        // 400 squares to a row, 250 rows: feature 401 is the second of the second row, at 600050,
        // 1100050. Sides of 40 on a step of 50 leave gaps of 10, and give the 1600 stored in AREA.
        const double x = 600000 + (i % 400) * 50.0, y = 1100000 + (i / 400) * 50.0;
        OGRLinearRing ring;
        ring.addPoint(x, y);
        ring.addPoint(x + 40, y);
        ring.addPoint(x + 40, y + 40);
        ring.addPoint(x, y + 40);
        // The first point is repeated to close the ring.
        ring.addPoint(x, y);
        OGRPolygon polygon;
        // The polygon takes a copy of the ring, and SetGeometry below a copy of the polygon, so
        // both locals may go at the end of each pass.
        polygon.addRing(&ring);
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("NAME", "area");
        f->SetField("AREA", 1600.0);
        f->SetField("CNT", i);
        f->SetGeometry(&polygon);
        const OGRErr err = layer->CreateFeature(f);
        // CreateFeature leaves the feature with the caller. It is destroyed before the error is
        // tested, so the throw does not leak it.
        OGRFeature::DestroyFeature(f);
        if (err != OGRERR_NONE)
            throw std::runtime_error("the benchmark data cannot be written");
    }
    (void)ds->CommitTransaction();
    // Closing writes out what is still buffered; the benchmark then opens the file anew by its
    // path.
    GDALClose(ds);
}

struct TSource {
    QString Provider, Path;
};

// Takes kind 0 for GeoPackage or 1 for shapefile and writes the file on the first request; a path
// already set means it is there. The directory is static, so the files outlast the single
// benchmark runs and are removed at exit.
const TSource &Source(int kind)
{
    static QTemporaryDir dir;
    static TSource sources[2];
    if (sources[kind].Path.isEmpty()) {
        if (kind == 0) {
            sources[0] = {PROVIDER_OGR, dir.filePath(QStringLiteral("areas.gpkg"))};
            WriteAreas("GPKG", sources[0].Path);
        } else {
            sources[1] = {PROVIDER_SHP, dir.filePath(QStringLiteral("areas.shp"))};
            WriteAreas("ESRI Shapefile", sources[1].Path);
        }
    }
    return sources[kind];
}

void BM_ConnectAndReadAll(benchmark::State &state)
{
    // Fetched before the loop, so generating the data is in neither of the times.
    const TSource &source = Source(int(state.range(0)));
    double connectMs = 0, readSeconds = 0;
    qint64 features = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new entry in each iteration, so each one goes through connecting again.
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(source.Provider);
        e->setItemPath(source.Path);
        e->connect(1);
        connectMs += timer.nsecsElapsed() / 1e6;
        timer.restart();
        // The timer has just been restarted, so opening the reader counts as reading, not
        // connecting. Item 0 is the one layer that WriteAreas made.
        ComPtr<IMRFeatureReader> reader =
            e->dataSource().query<IMRFeatureSource>()->openReader(e->tables()->item(0)->tableID());
        qint64 n = 0;
        while (reader->next()) {
            // The geometry is asked for on each feature, so the rate includes getting it and not
            // only stepping through the rows.
            benchmark::DoNotOptimize(reader->geometry());
            ++n;
        }
        readSeconds += timer.nsecsElapsed() / 1e9;
        features += n;
        if (n != kFeatures)
            state.SkipWithError("not every feature was read");
    }
    state.counters["connect_ms"] = connectMs / double(state.iterations());
    state.counters["features_per_s"] = readSeconds > 0 ? double(features) / readSeconds : 0;
}
// The argument is shown as shapefile:0 or shapefile:1 and is the kind passed to Source.
BENCHMARK(BM_ConnectAndReadAll)->Arg(0)->Arg(1)->ArgName("shapefile")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
