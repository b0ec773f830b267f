// Attribute grid: a grid over a 100,000-row GeoPackage table of the data manager; the time to open it (bind and
// show the first rows) and to scroll to its end (every row read once through the lazy model).
#include "BenchStyle.h"
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

constexpr int kRows = 100000;

QString GeoPackage()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    path = dir.filePath(QStringLiteral("rows.gpkg"));
    InitGdal();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                               GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer *layer = ds->CreateLayer("rows", &srs, wkbPoint, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    OGRFieldDefn num("NUM", OFTInteger);
    OGRFieldDefn value("VALUE", OFTReal);
    (void)layer->CreateField(&name);
    (void)layer->CreateField(&num);
    (void)layer->CreateField(&value);
    (void)ds->StartTransaction();
    for (int i = 0; i < kRows; ++i) {
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("NAME", "row");
        f->SetField("NUM", i);
        f->SetField("VALUE", i * 0.5);
        OGRPoint p(14.0 + (i % 1000) * 1e-4, 50.0 + (i / 1000) * 1e-4);
        f->SetGeometry(&p);
        if (layer->CreateFeature(f) != OGRERR_NONE)
            throw std::runtime_error("the benchmark data cannot be written");
        OGRFeature::DestroyFeature(f);
    }
    (void)ds->CommitTransaction();
    GDALClose(ds);
    return path;
}

ComPtr<ITSimpleFeatureTable> Table()
{
    static ComPtr<ITSimpleFeatureEntry> entry;
    if (!entry) {
        entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_OGR);
        entry->setItemPath(GeoPackage());
        entry->setName(QStringLiteral("bench"));
        entry->connect(1);
    }
    return entry->findTableByName(QStringLiteral("rows"));
}

void BM_GridOpen(benchmark::State &state)
{
    const ComPtr<ITSimpleFeatureTable> table = Table();
    for (auto _ : state) {
        TMRActiveDBGrid grid;
        grid.resize(800, 600);
        grid.BindDataEntry(ComPtr<ITDataEntry>(table));
        grid.show();
        QCoreApplication::processEvents();
        if (grid.model()->rowCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetLabel("100,000 rows");
}
BENCHMARK(BM_GridOpen)->Unit(benchmark::kMillisecond);

void BM_GridOpenAndScrollToEnd(benchmark::State &state)
{
    const ComPtr<ITSimpleFeatureTable> table = Table();
    for (auto _ : state) {
        TMRActiveDBGrid grid;
        grid.resize(800, 600);
        grid.BindDataEntry(ComPtr<ITDataEntry>(table));
        grid.show();
        QCoreApplication::processEvents();
        grid.scrollToBottom();
        QCoreApplication::processEvents();
        if (grid.model()->data(grid.model()->index(kRows - 1, 1)).toInt() != kRows - 1)
            state.SkipWithError("the last row was not read");
    }
    state.SetLabel("100,000 rows");
}
BENCHMARK(BM_GridOpenAndScrollToEnd)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
