// A map window showing a generated layer of 100,000 areas: milliseconds of one complete drawing of its overview
// (the layers switched for the overview, the extent, the 200 x 200 picture drawn through the control, the visible
// area's rectangle, the layers given back).
#include "BenchStyle.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "BenchAreaData.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using bench::AreaData;
using bench::AreaSource;

void BM_OverviewUpdate(benchmark::State &state)
{
    TMapWindow_ *window = TMapWindow_::Create(nullptr, 0x20001);
    if (!window || !window->Preview) {
        state.SkipWithError("no map window");
        return;
    }
    TMapWindowF *form = window->GetForm();
    form->MapControl->setFixedSize(1024, 768);
    form->show();
    QCoreApplication::processEvents();
    const ComPtr<IMirOcxCtr> ocx = window->Ocx();
    const ComPtr<IViewColl> coll = ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    const ComPtr<IViewEntry> entry = CoViewEntry::Create();
    entry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_VECTOR)));
    entry->setProperty(QStringLiteral("Name"), OleVariant(QStringLiteral("areas")));
    entry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(0)));
    entry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(0x0000FF)));
    entry->setProperty(QStringLiteral("DataEntry"),
                       OleVariant::FromUnknown(ComPtr<IUnknown>(AreaSource())));
    coll->Add(-1, entry);
    window->Legend->Add(QStringLiteral("areas"), true)->ViewEntry = entry;
    ocx->SetExtent(0, 0, 300, 300, 0);
    TPreviewWindow_ *preview = window->Preview.get();
    preview->SetVisible(true);
    preview->Invalidate();
    preview->Update(); // the first drawing opens the data
    qint64 coloured = 0;
    for (int y = 0; y < preview->Bitmap.height(); ++y)
        for (int x = 0; x < preview->Bitmap.width(); ++x)
            coloured += QColor(preview->Bitmap.pixel(x, y)) == QColor(Qt::red);
    state.counters["drawn_pixels"] = double(coloured); // an overview that draws nothing would be measured for nothing
    for (auto _ : state) {
        preview->Invalidate();
        preview->Update();
    }
    window->Close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_OverviewUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    RegisterMapControlServers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
