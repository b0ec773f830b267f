// Attribute grid: a grid over a 1,000,000-row GeoPackage table of the data manager; the time to open it (bind and
// show the first rows), to go to its last row (Ctrl+End) and to drag the scroll bar to its middle, each with the
// rows shown painted, and the memory the process took for it (its resident size before and after, and its peak).
#include "BenchStyle.h"
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

constexpr int kRows = 1000000;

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

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:").
double StatusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(status, line))
        if (line.rfind(k, 0) == 0)
            return std::stod(line.substr(k.size()));
    return 0;
}

// Lets the grid paint what it shows.
void Paint(TMRActiveDBGrid &grid)
{
    QCoreApplication::processEvents();
    grid.viewport()->repaint();
}

void BM_GridOpen(benchmark::State &state)
{
    const ComPtr<ITSimpleFeatureTable> table = Table();
    for (auto _ : state) {
        TMRActiveDBGrid grid;
        grid.resize(800, 600);
        grid.BindDataEntry(ComPtr<ITDataEntry>(table));
        grid.show();
        Paint(grid);
        if (grid.model()->rowCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetLabel("1,000,000 rows");
}
BENCHMARK(BM_GridOpen)->Unit(benchmark::kMillisecond);

// Opens the grid, goes to its last row with Ctrl+End (range 0) or drags the scroll bar to its middle (range 1), the
// rows shown painted; the counters give the process's resident size before and after and its peak (MB).
void BM_GridOpenAndGo(benchmark::State &state)
{
    const bool end = state.range(0) == 0;
    const ComPtr<ITSimpleFeatureTable> table = Table();
    double before = 0, after = 0;
    for (auto _ : state) {
        before = StatusKb("VmRSS:");
        TMRActiveDBGrid grid;
        grid.resize(800, 600);
        grid.BindDataEntry(ComPtr<ITDataEntry>(table));
        grid.show();
        Paint(grid);
        grid.setFocus();
        if (end)
        {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::sendEvent(&grid, &press);
        }
        else
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
        Paint(grid);
        after = StatusKb("VmRSS:");
        const int row = end ? kRows - 1 : grid.rowAt(grid.viewport()->height() / 2);
        if (end && grid.currentIndex().row() != kRows - 1)
            state.SkipWithError("Ctrl+End did not reach the last row");
        if (grid.model()->data(grid.model()->index(row, 1)).toInt() != row)
            state.SkipWithError("the row shown was not read");
    }
    state.counters["rss_before_MB"] = before / 1024;
    state.counters["rss_after_MB"] = after / 1024;
    state.counters["peak_MB"] = StatusKb("VmHWM:") / 1024;
    state.SetLabel(end ? "1,000,000 rows, Ctrl+End" : "1,000,000 rows, scroll bar to the middle");
}
BENCHMARK(BM_GridOpenAndGo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    // The table is made before any figure is taken.
    Table();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
