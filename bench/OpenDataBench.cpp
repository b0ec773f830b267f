// Newly opened data shown in the active map window: milliseconds from showing a shapefile table of 100,000 areas
// (vector data, the option "ActionAfterOpenVector" 1: the active window, made when there is none) to its first drawn
// frame (the control's AfterDraw), with the real map control of the active window drawing at 1024 x 768; the
// window waits for its first fit to data, as a new window does.
#include "BenchStyle.h"
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

// A folder with "areas.shp": 100,000 squares on a 316 x 317 grid.
QString ShapeFolder(const QTemporaryDir &Dir)
{
    InitGdal();
    const QString folder = Dir.filePath(QStringLiteral("shp"));
    auto *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *ds = driver->Create(folder.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("areas", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    layer->CreateField(&name);
    for (int i = 0; i < 100000; ++i) {
        const double h = (i % 316) * 10.0, v = (i / 316) * 10.0;
        OGRFeature f(layer->GetLayerDefn());
        OGRPolygon poly;
        OGRLinearRing ring;
        ring.addPoint(h, v), ring.addPoint(h + 8, v), ring.addPoint(h + 8, v + 8), ring.addPoint(h, v + 8);
        ring.addPoint(h, v);
        poly.addRing(&ring);
        f.SetGeometry(&poly);
        if (layer->CreateFeature(&f) != OGRERR_NONE) {
            GDALClose(ds);
            throw std::runtime_error("the benchmark areas cannot be written");
        }
    }
    GDALClose(ds);
    return folder;
}

void BM_OpenedDataToFirstFrame(benchmark::State &state)
{
    TBenchApplication bench{QString()};
    const QTemporaryDir &dir = bench.Dir;
    TMirel32_::DefaultProjectFileOverride = dir.filePath(QStringLiteral("none.xml"));
    TMirel32_ *app = &bench.Start(QStringLiteral("mirel32"));
    bench.Main->resize(1400, 1000);
    bench.Main->show();
    app->Options->Common()->SetAutoCreatemapWindow(false);
    app->Options->Common()->SetMapWindowCloseQuery(false);
    app->Options->Common()->SetActionAfterOpenVector(1);
    TMapWindows_ *windows = app->MapWindows.get();
    windows->BitmapWidth = 1024;
    windows->BitmapHeight = 768;

    ComPtr<ITSimpleFeatureEntry> shapes = CoTSimpleFeatureEntry::Create();
    shapes->setProvider(PROVIDER_SHP);
    shapes->setItemPath(ShapeFolder(dir));
    shapes->setName(QStringLiteral("shp"));
    shapes->connect(1);
    const ComPtr<ITSimpleFeatureTable> table = shapes->findTableByName(QStringLiteral("areas"));
    if (!table) {
        state.SkipWithError("no table");
        return;
    }
    TDataItem_ *database = app->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(shapes));
    TDataItem_ *areas = database->AddChild(di_table, ComPtr<IUnknown>(table));
    OleVariant data = OleVariant::CreateArray(0, 0, varUnknown);
    data.PutElement(0, OleVariant::FromUnknown(ComPtr<IUnknown>(areas->Automation.get())));

    // The active window, at 1024 x 768 without its side panels.
    TMapWindow_ *w = windows->Add(0);
    if (!w) {
        state.SkipWithError("no map window");
        return;
    }
    w->GetForm()->tbMapLegend->hide();
    w->GetForm()->tbPreviewWindow->hide();
    w->MapOcx()->setFixedSize(1024, 768);
    w->SetActive();
    const auto waitForDrawing = [&] {
        QCoreApplication::processEvents();
        while (w->Drawing)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    waitForDrawing();

    qint64 coloured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->Legend->RemoveData(areas->Automation);
        w->AutoFitPending = true;
        waitForDrawing();
        state.ResumeTiming();
        if (windows->ActionAfterOpenData(2, data, OleVariant(), true) != 0 || app->ActiveMapWindow() != w) {
            state.SkipWithError("not shown in the active window");
            break;
        }
        // The fit to the new data may have started the control's own drawing, which the window's redraw then
        // leaves alone: the frame is there at the control's AfterDraw.
        waitForDrawing();
        state.PauseTiming();
        if (w->Legend->Count() != 1) {
            state.SkipWithError("no layer");
            break;
        }
        // A map that draws nothing would be measured for nothing.
        const QImage bitmap = w->MapOcx()->Bitmap();
        coloured = 0;
        for (int y = 0; y < bitmap.height(); y += 4)
            for (int x = 0; x < bitmap.width(); x += 4)
                coloured += QColor(bitmap.pixel(x, y)) != QColor(Qt::white);
        state.ResumeTiming();
    }
    state.counters["drawn_pixels_sampled"] = double(coloured);
    windows->CloseAll();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_OpenedDataToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    RegisterMapControlServers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
