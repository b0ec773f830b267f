// Drawings of 100,000 elements: a DGN of 100,000 short lines on 10 levels, a DXF of 100,000 lines on 10 layers and
// a shapefile of the same lines. "Add" connects the source and asks every table for its extent and count, as adding
// its tables to a window does (goal: 2 s at most); "Frame" draws the whole extent of every table once the tables are
// added (goal: at most 3 times the shapefile's frame).
//
// Figures (Release, 8 cores with a load average of 33 from other builds):
//   Add:   DGN 1,874 ms (1,544 ms CPU), DXF 853 ms, shapefile 1 ms
//   Frame: DGN 166 ms, DXF 117 ms, shapefile 101 ms (1.6x and 1.2x)
// Reported before the one pass (each table read the file for itself, and each frame read it again for the elements'
// colours): DGN 19.6 s to add and 7.2 s a frame, DXF 4.8 s and 2.4 s.
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

constexpr int kElements = 100000;
constexpr int kLevels = 10;

enum TKind { kDgn, kDxf, kShapefile };

void WriteLines(TKind kind, const QString &path)
{
    InitGdal();
    const char *driver = kind == kDgn ? "DGN" : kind == kDxf ? "DXF" : "ESRI Shapefile";
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName(driver)->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                              GDT_Unknown, nullptr);
    if (!ds)
        throw std::runtime_error("the benchmark data cannot be written");
    OGRLayer *layer = ds->CreateLayer(kind == kDxf ? "entities" : "lines", nullptr,
                                      kind == kShapefile ? wkbLineString : wkbUnknown, nullptr);
    if (kind == kShapefile) {
        OGRFieldDefn level("LEVEL", OFTInteger);
        (void)layer->CreateField(&level);
    }
    for (int i = 0; i < kElements; ++i) {
        const double x = 600000 + (i % 400) * 50.0, y = 1100000 + (i / 400) * 50.0;
        OGRLineString line;
        line.addPoint(x, y);
        line.addPoint(x + 40, y + 30);
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        const int level = 1 + i % kLevels;
        if (kind == kDgn)
            f->SetField("Level", level);
        else if (kind == kDxf)
            f->SetField("Layer", QByteArray::number(level).constData());
        else
            f->SetField("LEVEL", level);
        f->SetGeometry(&line);
        const OGRErr err = layer->CreateFeature(f);
        OGRFeature::DestroyFeature(f);
        if (err != OGRERR_NONE)
            throw std::runtime_error("the benchmark data cannot be written");
    }
    GDALClose(ds);
}

QString SourcePath(TKind kind)
{
    static QTemporaryDir dir;
    static QString paths[3];
    if (paths[kind].isEmpty()) {
        paths[kind] = dir.filePath(kind == kDgn ? QStringLiteral("lines.dgn")
                                   : kind == kDxf ? QStringLiteral("lines.dxf")
                                                  : QStringLiteral("lines.shp"));
        WriteLines(kind, paths[kind]);
    }
    return paths[kind];
}

QString ProviderOf(TKind kind)
{
    return kind == kDgn ? PROVIDER_DGN : kind == kDxf ? PROVIDER_DWG : PROVIDER_SHP;
}

// Connects the source and asks each table for its extent and count; answers the entry.
ComPtr<ITSimpleFeatureEntry> AddTables(TKind kind, benchmark::State &state)
{
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(ProviderOf(kind));
    entry->setItemPath(SourcePath(kind));
    entry->connect(1);
    const auto source = entry->dataSource().query<IMRFeatureSource>();
    const ComPtr<ITSimpleFeatureTables> tables = entry->tables();
    qint64 features = 0;
    for (qint32 i = 0; i < tables->count(); ++i) {
        const ComPtr<IMRFeatureReader> reader = source->openReader(tables->item(i)->tableID());
        double h0, v0, h1, v1;
        if (!reader->extent(h0, v0, h1, v1))
            state.SkipWithError("a table without extent");
        features += reader->featureCount();
    }
    if (features != kElements)
        state.SkipWithError("not every element was counted");
    return entry;
}

void BM_AddDrawingTables(benchmark::State &state)
{
    const TKind kind = TKind(state.range(0));
    SourcePath(kind);
    for (auto _ : state) {
        ForgetOpenSources(SourcePath(kind));
        AddTables(kind, state);
    }
    state.SetLabel(kind == kDgn ? "DGN" : kind == kDxf ? "DXF" : "shapefile");
}
BENCHMARK(BM_AddDrawingTables)->Arg(kDgn)->Arg(kDxf)->Arg(kShapefile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawingFrame(benchmark::State &state)
{
    const TKind kind = TKind(state.range(0));
    ForgetOpenSources(SourcePath(kind));
    const ComPtr<ITSimpleFeatureEntry> entry = AddTables(kind, state);
    const auto source = entry->dataSource().query<IMRFeatureSource>();
    RegisterOutsideDrawServers();
    TMirOcxCtr ctr;
    ctr.resize(800, 600);
    ctr.SetPpi(96);
    IMirOcxCtr *c = ctr.Control();
    c->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
    c->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
    const ComPtr<ITSimpleFeatureTables> tables = entry->tables();
    for (qint32 i = 0; i < tables->count(); ++i) {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(source)));
        e->setProperty("TableID", OleVariant(tables->item(i)->tableID()));
        e->setProperty("Name", OleVariant(tables->item(i)->name()));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(0x000000));
        c->SubObject("ViewColl").query<IViewColl>()->Add(-1, e);
    }
    c->SetExtent(1100000, 600000, 20000, 20000, 0);
    const auto frame = [&] {
        c->Redraw(1);
        QElapsedTimer t;
        t.start();
        while (ctr.Drawing() && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    };
    frame(); // the first frame reads the file; the frames after draw what it keeps
    for (auto _ : state)
        frame();
    state.SetLabel(kind == kDgn ? "DGN" : kind == kDxf ? "DXF" : "shapefile");
}
BENCHMARK(BM_DrawingFrame)->Arg(kDgn)->Arg(kDxf)->Arg(kShapefile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
