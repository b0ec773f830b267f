// Four map windows, each at 800 x 600 showing its own layer of a generated set of 100,000 areas: milliseconds of one
// redraw of every window by the collection (RefreshAll), each window's drawing waited for.
#include "BenchStyle.h"
#include "mapwindows/uMapWindows.h"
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

// An empty collection gives false, so a wait on it ends at once.
bool AnyDrawing(const TMapWindows_ &Windows)
{
    for (int i = 0; i < Windows.Count(); ++i)
        if (Windows.Items(i)->Drawing)
            return true;
    return false;
}

// Keeps the GUI thread's event loop turning until no window has its Drawing flag set. Each pass
// handles events for at most about 5 ms before the flags are read again, and the wait has no time
// limit of its own.
void WaitForDrawings(const TMapWindows_ &Windows)
{
    while (AnyDrawing(Windows))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_RefreshAllFourWindowsOf100000Areas(benchmark::State &state)
{
    TMapWindows_ windows(nullptr);
    for (int n = 1; n <= 4; ++n) {
        // The numbers run from 0x20001 to 0x20004, one for each window. The collection goes in as
        // the last argument, and the count after the loop checks that all four are listed there.
        TMapWindow_ *window = TMapWindow_::Create(nullptr, 0x20000 + n, &windows);
        if (!window) {
            state.SkipWithError("no map window");
            return;
        }
        TMapWindowF *form = window->GetForm();
        // With both side panels hidden and the control's size fixed, each window redraws the same
        // 800 x 600 area, whatever the form's layout would give it.
        form->tbMapLegend->hide();
        form->tbPreviewWindow->hide();
        form->MapControl->setFixedSize(800, 600);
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
        ocx->SetExtent(0, 0, 3170, 3170, 0);
    }
    // RefreshAll is called on the collection, so a window absent from it would make the timed work
    // smaller without any other sign.
    if (windows.Count() != 4) {
        state.SkipWithError("the windows are not listed");
        return;
    }
    windows.RefreshAll(); // the first drawing opens the data
    WaitForDrawings(windows);
    {
        // A map that draws nothing would be measured for nothing.
        const QImage bitmap = windows.Items(3)->MapOcx()->Bitmap();
        qint64 coloured = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                coloured += QColor(bitmap.pixel(x, y)) != QColor(Qt::white);
        // The count is only reported: a zero does not stop the run, so it has to be looked for in
        // the output.
        state.counters["drawn_pixels_last_window"] = double(coloured);
    }
    for (auto _ : state) {
        // The wait belongs to the timed part. RefreshAll alone could return with windows still
        // drawing, and the next round would then start on top of them.
        windows.RefreshAll();
        WaitForDrawings(windows);
    }
    // Going from the last index down keeps the remaining indexes valid even when a closed window
    // leaves the collection.
    for (int i = windows.Count() - 1; i >= 0; --i)
        windows.Items(i)->Close();
    QCoreApplication::processEvents();
    // processEvents does not carry out deletions queued with deleteLater outside a running event
    // loop, so they are sent here, while the collection still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_RefreshAllFourWindowsOf100000Areas)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when QApplication is constructed, so it must be set before that. A
    // value given by the caller is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    RegisterMapControlServers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
