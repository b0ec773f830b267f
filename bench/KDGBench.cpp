// Cartodiagrams: diagrams per second drawn into a 1024 x 768 image, one per feature as the map drawing does
// (pies of five segments; bars as 3D blocks with shadow and segment descriptions).
#include "outsidedraw/uMRKDGDraw.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Each pass of the timed loop draws this many diagrams, and the same number scales the items
// count.
constexpr int Features = 1000;

// One definition serves all features of a run. Shadow and segment descriptions are switched on for
// the bars alone, so the pies are timed without them.
TMRKDGData Definition(qint32 type)
{
    TMRKDGData d;
    d.Type = type;
    d.Depth = 30;
    d.Shadow = type == KDG_TYPE_BARS3D;
    d.SegmentDescriptionsShown = type == KDG_TYPE_BARS3D;
    d.C2 = 0.2;
    const TColor colours[] = {clRed, clLime, clBlue, clYellow, clTeal};
    for (int i = 0; i < 5; ++i) {
        TMRKDGSegment s;
        s.MainColor = colours[i];
        // The fifth segment alone gets a non-zero hatch.
        s.Hatch = i == 4 ? 10 : 0;
        d.Segments.append(s);
    }
    return d;
}

void DrawFeatures(benchmark::State &state, qint32 type)
{
    const TMRKDGData d = Definition(type);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::vector<TKDGValue>> values(Features);
    // Values are made before the timed loop and run from 1 to 10, never zero: feature 1, segment 2
    // gives (7 + 26) % 10 + 1 = 4.
    for (int f = 0; f < Features; ++f)
        for (int i = 0; i < 5; ++i)
            values[f].push_back(double((f * 7 + i * 13) % 10 + 1));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        // The remainders spread the positions but keep them inside the image: feature 11 lands at
        // 1067 % 1024 = 43, 671.
        for (int f = 0; f < Features; ++f)
            DrawKDGDiagram(p, d, QPointF((f * 97) % 1024, (f * 61) % 768), values[f], {}, QString(), 96 / 25.4);
    }
    state.SetItemsProcessed(state.iterations() * Features);
}

void BM_Pies(benchmark::State &state) { DrawFeatures(state, KDG_TYPE_PIE); }
void BM_Bars3D(benchmark::State &state) { DrawFeatures(state, KDG_TYPE_BARS3D); }
BENCHMARK(BM_Pies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars3D)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QGuiApplication reads the platform when constructed, so the default must be set first; a
    // platform the caller chose stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
