// Seconds to build the pyramids of a 20,000 x 20,000 grey GeoTIFF (tiled, deflate) through the raster server:
// overviews 2, 4 ... 128 written beside the file.
#include "outside/uMRCoClasses.h"
#include "outside/uMRRaster.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

#include <gdal_priv.h>

namespace {

constexpr int kRasterSize = 20000;

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Builds the raster once and returns the stored path afterwards; a failed create or write throws.
const QString &RasterPath()
{
    static QString path;
    if (path.isEmpty()) {
        path = Dir().filePath(QStringLiteral("big.tif"));
        InitGdal();
        const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=IF_SAFER", nullptr};
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), kRasterSize, kRasterSize, 1, GDT_Byte, const_cast<char **>(options));
        if (!ds) throw std::runtime_error("the benchmark raster cannot be written");
        // The upper left corner is at (-600000, -1100000) with pixels of 1 unit; the negative row
        // step makes y fall downwards, so the lower right corner is (-580000, -1120000).
        double gt[6] = {-600000, 1, 0, -1100000, 0, -1};
        ds->SetGeoTransform(gt);
        std::vector<GByte> block(size_t(kRasterSize) * 256);
        // The values run from 0 to 250 and repeat every 251 bytes, for example i = 36 gives 252 %
        // 251 = 1. As 20000 is no multiple of 251, neighbouring rows differ.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = GByte((i * 7) % 251);
        for (int y = 0; y < kRasterSize; y += 256) {
            const int rows = std::min(256, kRasterSize - y);
            if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y, kRasterSize, rows, block.data(), kRasterSize, rows,
                                               GDT_Byte, 0, 0, nullptr)
                != CE_None)
                throw std::runtime_error("the benchmark raster cannot be written");
        }
        GDALClose(GDALDataset::ToHandle(ds));
    }
    return path;
}

void BM_BuildPyramids20000(benchmark::State &state)
{
    const QString &path = RasterPath();
    for (auto _ : state) {
        state.PauseTiming();
        // The overviews of the previous pass must go first, so that each pass builds them from
        // nothing. On the first pass there is no such file and the call just returns false.
        QFile::remove(path + QStringLiteral(".ovr"));
        ComPtr<IMRRaster> raster = CoMRRaster::Create();
        raster->setFileName(path);
        state.ResumeTiming();
        if (raster->buildPyramids({}) != S_OK) {
            state.SkipWithError(raster->statusText().toStdString().c_str());
            break;
        }
        state.PauseTiming();
        // An untimed check that the build left all seven levels: 2, 4, 8, 16, 32, 64 and 128.
        if (raster->open(path, 1, RASTEROPEN_LEVEL) != S_OK || raster->pyramidLevels() != 7)
            state.SkipWithError("the pyramid levels are missing");
        raster->close();
        state.ResumeTiming();
    }
}
// The number of passes is fixed at two, and wall-clock time also counts waiting for the disk.
BENCHMARK(BM_BuildPyramids20000)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
