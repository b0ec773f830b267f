// A map window at 1024 x 768 showing a generated layer of 100,000 areas: milliseconds from one wheel notch over
// the map to the redrawn map (the zoom about the point and the window's wait for the control's drawing), zooming
// in and out in turn.
#include "BenchStyle.h"
#include "mapwindows/uMapWindow.h"
#include "BenchAreaData.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

namespace {

using bench::AreaData;
using bench::AreaSource;

QPoint local0() { return QPoint(512, 384); }

void BM_WheelNotchToRedrawnMap(benchmark::State &state)
{
    TMapWindow_ *window = TMapWindow_::Create(nullptr, 0x20001);
    if (!window) {
        state.SkipWithError("no map window");
        return;
    }
    TMapWindowF *form = window->GetForm();
    form->tbMapLegend->hide();
    form->tbPreviewWindow->hide();
    form->MapControl->setFixedSize(1024, 768);
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form);
    form->MapControl->setFocus();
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
    ocx->SetExtent(0, 0, 3170, 3170, 0);
    window->Refresh(); // the first drawing opens the data
    bool focused = form->MapControl->hasFocus();
    {
        // One notch first: when it does not change the scale the wheel cannot reach the map here.
        const double before = window->Scale();
        const QPoint global = form->mapToGlobal(local0());
        QWheelEvent wheel(QPointF(local0()), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(form, &wheel);
        while (window->Drawing)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        focused = focused && window->Scale() != before;
        const QImage bitmap = form->MapControl->Bitmap();
        qint64 coloured = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                coloured += QColor(bitmap.pixel(x, y)) != QColor(Qt::white);
        state.counters["drawn_pixels"] = double(coloured); // a map that draws nothing would be measured for nothing
    }
    const QPoint local = local0();
    int direction = 1;
    for (auto _ : state) {
        if (focused) {
            const QPoint global = form->mapToGlobal(local);
            QWheelEvent wheel(QPointF(local), QPointF(global), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(form, &wheel);
        } else {
            window->ZoomAtPoint(local.x() - 1, local.y() - 1, direction, false);
        }
        // The control draws the centred view itself (centring with mode 1); the map is redrawn at its AfterDraw.
        while (window->Drawing)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        direction = -direction;
        if (!window->MapOcx()->hasFocus()) {
            state.SkipWithError("the map lost the focus");
            break;
        }
    }
    state.SetLabel(focused ? "wheel event" : "zoom about the point (no focus)");
    window->Close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_WheelNotchToRedrawnMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
