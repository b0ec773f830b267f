// Open times of a native block of 100,000 areas (connect with its tables) and of a 20,000 x 20,000 GeoTIFF with
// overviews (connect, then the first overview small enough to draw on a screen read whole). Reports ms.
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMirelBlock.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace {

// Both sizes are part of what is measured: kAreas fills 250 rows of 400 squares, and kRasterSize
// decides which overview the raster benchmark reads.
constexpr int kAreas = 100000;
constexpr int kRasterSize = 20000;

// The folder is made on first use and shared by both generated files. As a static it lasts until
// the program exits, so the paths handed out stay valid for all iterations.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the block on the first call; later calls get the stored path.
const QString &BlockPath()
{
    static QString path;
    if (path.isEmpty()) {
        path = Dir().filePath(QStringLiteral("areas.blk"));
        CreateMirelBlock(path, {1001, QStringLiteral("Areas")});
        // This is the only table created, and BM_ConnectBlock relies on that when it expects a
        // count of 1.
        CreateBlockTable(path, 'P', 1, {{QStringLiteral("CNT"), DBTYPE_I4, 0}});
        QList<TBlockFeature> features;
        features.reserve(kAreas);
        for (int i = 0; i < kAreas; ++i) {
            // Squares of 40 on a 50 grid, so neighbours never touch: i = 401 gives column 1, row
            // 1, with its corner at 600050, 1100050.
            const double x = 600000 + (i % 400) * 50.0, y = 1100000 + (i / 400) * 50.0;
            features << TBlockFeature {QStringLiteral("POLYGON ((%1 %2, %3 %2, %3 %4, %1 %4, %1 %2))")
                                           .arg(x, 0, 'f', 1)
                                           .arg(y, 0, 'f', 1)
                                           .arg(x + 40, 0, 'f', 1)
                                           .arg(y + 40, 0, 'f', 1),
                                       {{QStringLiteral("CNT"), i}}};
        }
        WriteBlockFeatures(path, QStringLiteral("P0001"), features);
    }
    return path;
}

const QString &RasterPath()
{
    static QString path;
    if (path.isEmpty()) {
        path = Dir().filePath(QStringLiteral("big.tif"));
        // The drivers must be registered before the lookup by name below can find GTiff.
        InitGdal();
        const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=IF_SAFER", nullptr};
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), kRasterSize, kRasterSize, 1, GDT_Byte, const_cast<char **>(options));
        if (!ds) throw std::runtime_error("the benchmark raster cannot be written");
        double gt[6] = {-600000, 1, 0, -1100000, 0, -1};
        ds->SetGeoTransform(gt);
        std::vector<GByte> line(size_t(kRasterSize) * 256);
        // The index runs through the whole strip, so rows differ: row 0 starts with 0, row 1 with
        // (20000 * 7) % 251 = 193.
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = GByte((i * 7) % 251);
        // The same strip is written 79 times; the last pass starts at row 19968 and is cut to the
        // 32 rows left.
        for (int y = 0; y < kRasterSize; y += 256) {
            const int rows = std::min(256, kRasterSize - y);
            if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y, kRasterSize, rows, line.data(), kRasterSize, rows,
                                               GDT_Byte, 0, 0, nullptr)
                != CE_None)
                throw std::runtime_error("the benchmark raster cannot be written");
        }
        const int levels[] = {2, 4, 8, 16, 32};
        if (ds->BuildOverviews("AVERAGE", 5, levels, 0, nullptr, nullptr, nullptr) != CE_None)
            throw std::runtime_error("the overviews cannot be built");
        // Closing flushes the pixels and overviews to disk, so the file is complete before its
        // path is returned.
        GDALClose(GDALDataset::ToHandle(ds));
    }
    return path;
}

void BM_ConnectBlock(benchmark::State &state)
{
    // Fetched before the loop, which keeps the making of the block out of the timing.
    const QString &path = BlockPath();
    for (auto _ : state) {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setItemPath(path);
        e->connect(1);
        if (e->tables()->count() != 1) state.SkipWithError("the block's table is missing");
    }
}
BENCHMARK(BM_ConnectBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConnectRasterToFirstOverview(benchmark::State &state)
{
    const QString &path = RasterPath();
    // Kept outside the loop so that only the first iteration pays for the allocation.
    std::vector<GByte> buffer;
    for (auto _ : state) {
        ComPtr<ITRasterEntry> r = CoTRasterEntry::Create();
        r->setItemPath(path);
        r->connect(0);
        // The first overview no wider than a screen, read whole as a map window would draw it.
        GDALDataset *ds = GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY);
        GDALRasterBand *band = ds->GetRasterBand(1);
        GDALRasterBand *drawn = nullptr;
        // Overviews are 10000, 5000, 2500, 1250 and 625 wide, so the search stops at 2500 and
        // 6,250,000 bytes are read.
        for (int i = 0; i < band->GetOverviewCount() && !drawn; ++i)
            if (band->GetOverview(i)->GetXSize() <= 2560) drawn = band->GetOverview(i);
        if (!drawn) {
            state.SkipWithError("no overview small enough");
        } else {
            buffer.resize(size_t(drawn->GetXSize()) * size_t(drawn->GetYSize()));
            if (drawn->RasterIO(GF_Read, 0, 0, drawn->GetXSize(), drawn->GetYSize(), buffer.data(), drawn->GetXSize(),
                                drawn->GetYSize(), GDT_Byte, 0, 0, nullptr)
                != CE_None)
                state.SkipWithError("the overview cannot be read");
        }
        GDALClose(GDALDataset::ToHandle(ds));
    }
}
BENCHMARK(BM_ConnectRasterToFirstOverview)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// This main makes no QApplication, so benchmarks added here cannot use widgets.
BENCHMARK_MAIN();
