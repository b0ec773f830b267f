// Milliseconds to read the preview of a 20,000 x 20,000 grey GeoTIFF (tiled, deflate, no pyramid levels) into a
// 300 x 300 box through the raster server: every 67th row of the full width.
#include "BenchStyle.h"
#include "mapwindows/uPreviewFrame.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRRaster.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

#include <gdal_priv.h>

namespace {

constexpr int kRasterSize = 20000;

// The folder is made on the first call and deleted with the raster inside it when the program
// exits.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// The first call writes the file and later calls return the stored path, so one raster serves the
// whole run.
const QString &RasterPath()
{
    static QString path;
    if (path.isEmpty()) {
        path = Dir().filePath(QStringLiteral("big.tif"));
        InitGdal();
        const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=IF_SAFER", nullptr};
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), kRasterSize, kRasterSize, 1, GDT_Byte, const_cast<char **>(options));
        if (!ds)
            throw std::runtime_error("the benchmark raster cannot be written");
        // One strip of 256 full-width rows (5,120,000 bytes) is written again and again, so the
        // 400 MB picture is never held in memory.
        std::vector<GByte> block(size_t(kRasterSize) * 256);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = GByte((i * 7) % 251);
        for (int y = 0; y < kRasterSize; y += 256) {
            // The size is not a multiple of 256: after 78 strips, y is 19968 and the last strip
            // has only 32 rows.
            const int rows = std::min(256, kRasterSize - y);
            if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y, kRasterSize, rows, block.data(), kRasterSize, rows,
                                               GDT_Byte, 0, 0, nullptr)
                != CE_None)
                throw std::runtime_error("the benchmark raster cannot be written");
        }
        // Closing writes out what GDAL still holds; before that the file may be incomplete for a
        // reader.
        GDALClose(GDALDataset::ToHandle(ds));
    }
    return path;
}

void BM_LoadRasterPreview20000(benchmark::State &state)
{
    // Fetched ahead of the loop, so that creating the file is not measured.
    const QString &path = RasterPath();
    TPreviewFrame frame;
    std::array<quint8, 256> colorMap{};
    qint32 width = 0, height = 0;
    for (auto _ : state) {
        // Each pass starts with a new raster object and empty buffers, so their set-up counts in
        // the time.
        ComPtr<IMRRaster> raster = CoMRRaster::Create();
        std::unique_ptr<QImage> bitmap;
        QByteArray pixels;
        if (!frame.LoadRasterPreview(path, raster, raster->rowReader(), colorMap, 300, 300, bitmap, width, height,
                                     pixels)) {
            state.SkipWithError("the preview was not read");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // The size comes from the last pass and shows what was really read.
    state.SetLabel(QStringLiteral("%1 x %2 preview").arg(width).arg(height).toStdString());
}
BENCHMARK(BM_LoadRasterPreview20000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
