// Printing: pages per second of a 100,000-area layer printed by the print manager to an A4 PDF page at 600 dpi.
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uPrintManager.h"

#include <ogr_geometry.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {

// 100,000 squares of 8 m on a 316 x 317 grid of 10 m, made as they are read.
class TGridSource : public TComObject, public IMRFeatureSource {
public:
    class TReader : public TComObject, public IMRFeatureReader {
    public:
        // The filter's rectangle is ignored and the reader only rewinds, so a reader gives all
        // 100,000 squares whatever area is asked for.
        void setSpatialFilter(double, double, double, double) override { I = -1; }
        void clearSpatialFilter() override { I = -1; }
        void reset() override { I = -1; }
        bool next() override
        {
            if (++I >= 100000)
                return false;
            // The remainder is the column and the whole-number quotient the row: square 1,000 is
            // in column 52 of row 3, with its corner at (520, 30).
            const double h = (I % 316) * 10.0, v = (I / 316) * 10.0;
            OGRLinearRing ring;
            ring.addPoint(h, v), ring.addPoint(h + 8, v), ring.addPoint(h + 8, v + 8), ring.addPoint(h, v + 8);
            ring.addPoint(h, v);
            // The one polygon is reused, so the former ring must go first, or the new one would be
            // added as an inner ring. addRing copies the local ring.
            Poly.empty();
            Poly.addRing(&ring);
            return true;
        }
        qint64 recordNumber() override { return I + 1; }
        // Points into the reader itself: the next call of next() changes the shape behind the
        // pointer, and it must not be used after the reader is gone.
        const OGRGeometry *geometry() override { return &Poly; }
        OleVariant value(const QString &) override { return OleVariant(); }
        QStringList columns() override { return {}; }
        bool extent(double &hMin, double &vMin, double &hMax, double &vMax) override
        {
            // 316 columns and 317 rows of 10 m, including the 2 m gap after the last square in
            // each direction.
            hMin = 0, vMin = 0, hMax = 3160, vMax = 3170;
            return true;
        }
        qint64 featureCount() override { return 100000; }
        qint64 I = -1;
        OGRPolygon Poly;
    };
    // Each call gives a new reader with a position of its own; the argument is not used.
    ComPtr<IMRFeatureReader> openReader(qint32) override { return ComPtr<IMRFeatureReader>(MakeCom<TReader>()); }
};

void BM_PrintAreasToPdf(benchmark::State &state)
{
    RegisterOutsideDrawServers();
    ComPtr<IViewColl> coll = MakeCom<TViewColl>();
    ComPtr<IViewEntry> entry = MakeCom<TViewEntry>();
    entry->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
    entry->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(MakeCom<TGridSource>())));
    entry->setProperty("Mode1", OleVariant(0));
    entry->setProperty("Value1", OleVariant(0x0000FF));
    coll->Add(-1, entry);
    qint64 bytes = 0;
    // The buffer, PDF writer, transformation and print manager are made anew for each page and are
    // timed with it; only the layer collection is shared.
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(600);
        QPainter painter(&pdf);
        ComPtr<IViewTrf> trf = MakeCom<TViewTrf>();
        // The page size and resolution must be set by now, because the width and height in device
        // pixels follow from them.
        trf->SetupDevice(0, 0, 3170, 3170, pdf.width(), pdf.height());
        ComPtr<IMRPrintManager> pm = CoPrintManager::Create();
        pm->setViewColl(OleVariant(ComPtr<IUnknown>(coll)));
        pm->setViewTrf(OleVariant(ComPtr<IUnknown>(trf)));
        pm->setDC(&painter);
        if (pm->draw() != 0)
            state.SkipWithError("the print manager failed");
        // Ending the painter completes the PDF, so the buffer has its full size only afterwards.
        painter.end();
        bytes = buffer.size();
    }
    // kIsRate divides the count by the measured time, which UseRealTime makes wall-clock time.
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["PDF_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_PrintAreasToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
