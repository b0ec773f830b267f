// Files dropped on the main window: the kind of a folder of 10,000 files (the folder tests scan it), and 1,000
// small GeoTIFF rasters dropped at once (each opened, connected through GDAL and made an item). Milliseconds per run.
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMRDataMgr.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gdal_priv.h>

namespace {
// The tree and its items make their automation twins, as in the program (the application object sets the makers).
[[maybe_unused]] const bool TwinsRegistered = (RegisterDataTreeTwins(), true);

void BM_PathKindOfABigFolder(benchmark::State &State)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10000; ++i) {
        QFile file(dir.filePath(QStringLiteral("f%1.dat").arg(i)));
        file.open(QIODevice::WriteOnly);
    }
    for (auto _ : State)
        if (TDataTree_::GetPathDataKind(dir.path()) != 255)
            State.SkipWithError("wrong kind");
    State.counters["files"] = 10000;
}
BENCHMARK(BM_PathKindOfABigFolder)->Unit(benchmark::kMillisecond);

void BM_ThousandRastersDropped(benchmark::State &State)
{
    GDALAllRegister();
    QTemporaryDir dir;
    QStringList paths;
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    for (int i = 0; i < 1000; ++i) {
        const QString path = dir.filePath(QStringLiteral("r%1.tif").arg(i));
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 16, 16, 1, GDT_Byte, nullptr);
        double transform[6] = {double(i) * 32, 2, 0, 0, 0, -2};
        ds->SetGeoTransform(transform);
        GDALClose(ds);
        paths << path;
    }
    for (auto _ : State) {
        State.PauseTiming();
        auto tree = std::make_unique<TDataTree_>();
        tree->Collection = ComPtr<ITDataCollection>(new TDataCollection);
        tree->TreeView->show();
        State.ResumeTiming();
        if (tree->DropFiles(paths) != 1000)
            State.SkipWithError("not every raster opened");
        State.PauseTiming();
        tree.reset();
        State.ResumeTiming();
    }
    State.counters["rasters"] = 1000;
}
BENCHMARK(BM_ThousandRastersDropped)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
