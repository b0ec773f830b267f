// Map labels: full-extent redraws of 100,000 labelled points (one description entry with the text from a column)
// into a 1024 x 768 bitmap, with the built-in text style at 2.5 mm on the output, and of the points alone.
#include "outside/uOgrSource.h"
#include "outsidedraw/uMapDrawText.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// The directory is made on the first call and removed with its contents when the process ends, so
// the file in it serves every benchmark run of the process.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A GeoPackage with the layer "points": 100,000 points on a 316 x 317 grid with a NAME column.
QString PointData()
{
    // The path doubles as the mark that the points exist: the first call writes them, and later
    // calls return at once.
    static QString path;
    if (!path.isEmpty())
        return path;
    InitGdal();
    path = Dir().filePath("labels.gpkg");
    auto *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("points", nullptr, wkbPoint, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    layer->CreateField(&name);
    // One transaction spans all the inserts. Without it the GeoPackage, an SQLite database, would
    // commit feature by feature, which is far slower.
    ds->StartTransaction();
    for (int i = 0; i < 100000; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        // Point i lies in column i % 316 and row i / 316, 10 units apart. For example, i = 317
        // gives (14, 14), and the last, i = 99999, gives (1434, 3164). The largest x is 3154, so
        // the extent of 3170 x 3170 set in the benchmark holds them all.
        OGRPoint p((i % 316) * 10.0 + 4, (i / 316) * 10.0 + 4);
        f.SetGeometry(&p);
        f.SetField("NAME", QStringLiteral("P%1").arg(i).toUtf8().constData());
        if (layer->CreateFeature(&f) != OGRERR_NONE) {
            GDALClose(ds);
            throw std::runtime_error("the benchmark points cannot be written");
        }
    }
    ds->CommitTransaction();
    GDALClose(ds);
    return path;
}

// Stands in for a layer's data source: each call opens a new reader on the same GeoPackage,
// whatever number it is given.
class TPointSource : public TComObject, public IMRFeatureSource {
public:
    ComPtr<IMRFeatureReader> openReader(qint32) override
    {
        TSourceTable t;
        t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), PointData());
        // Must match the name given to CreateLayer in PointData.
        t.LayerName = QStringLiteral("points");
        return ComPtr<IMRFeatureReader>(MakeCom<TOgrFeatureReader>(t));
    }
};

// Resident memory of the process at this moment, in kB. The number is read after the six
// characters of the label; stol skips the blanks and stops at the unit. The result is 0 where the
// status file cannot be read.
long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void BM_LabelledPoints(benchmark::State &state)
{
    const bool labels = state.range(0) != 0;
    // Writes the points before the timed loop, so that the first frame does not bear the cost of
    // creating them.
    PointData();
    TViewGeometry view;
    view.Width = 1024;
    view.Height = 768;
    view.SetExtent(0, 0, 3170, 3170, true);
    // The entries as the control takes them: the points and their description entry.
    auto main = MakeCom<TViewEntry>();
    main->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(MakeCom<TPointSource>())));
    main->setProperty("Mode1", OleVariant(0));
    main->setProperty("Value1", OleVariant(0x0000FF));
    auto description = MakeCom<TViewEntry>();
    description->setProperty("Kind", OleVariant(VIEWKIND_TEXT));
    description->setProperty("Mode1", OleVariant(0));
    description->setProperty("Value1", OleVariant(0));
    description->setProperty("Mode4", OleVariant(1));
    description->setProperty("Value4", OleVariant(QStringLiteral("NAME")));
    description->setProperty("Mode6", OleVariant(24));
    TEntrySnapshots entries{main->Snapshot()};
    // The description's snapshot is built from that of the points and from the view's scale, so
    // the extent has to be set and the points' entry taken first.
    if (labels)
        entries.append(DescriptionSnapshot(*description, entries[0], view.Scale()));
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing is part of the timed frame; without it each frame would paint over the one
        // before.
        image.fill(Qt::white);
        DrawEntries(image, view, entries, [] { return false; });
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Taken after the loop and for the whole process, so it also holds whatever an earlier run has
    // left in memory.
    state.counters["RSS_MB"] = RssKb() / 1024.0;
    state.SetLabel(labels ? "points+labels" : "points");
}
BENCHMARK(BM_LabelledPoints)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is built, because Qt chooses its platform plugin
    // there; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
